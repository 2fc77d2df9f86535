// Times the rankings' read queries against a filled store: the top of a board and a player's
// own place with the rows around it, as getRanking asks them. Prints p50 and p99 in ms.
//   tenvra-rank-timing LOCATION [QUERIES]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "rank_store.h"

namespace {

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s LOCATION [QUERIES]\n", argv[0]);
    return 2;
  }
  const int queries = argc > 2 ? std::stoi(argv[2]) : 2000;
  auto store = rank::openStore(argv[1]);
  std::mt19937 rng(7);
  std::vector<double> topMs, mineMs;
  const char* tracks[] = {"supernova", "satellite", "cometlight"};
  // Players who are on each board, so every own-place query finds a row to rank.
  std::vector<std::string> onBoard[3][3];
  size_t boardRows = 0;
  for (int t = 0; t < 3; ++t)
    for (int d = 0; d < 3; ++d) {
      for (const auto& row : store->top(tracks[t], d + 1, 1 << 30))
        onBoard[t][d].push_back(row.playerId);
      boardRows += onBoard[t][d].size();
    }
  if (queries > 0) std::printf("%zu rows on the 9 boards queried\n", boardRows);
  for (int i = 0; i < queries; ++i) {
    const std::string track = tracks[i % 3];
    const int diff = 1 + static_cast<int>(rng() % 3);
    const auto& players = onBoard[i % 3][diff - 1];
    auto t0 = std::chrono::steady_clock::now();
    const auto top = store->top(track, diff, 50);
    auto t1 = std::chrono::steady_clock::now();
    topMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    const std::string player = players.empty() ? "none" : players[rng() % players.size()];
    t0 = std::chrono::steady_clock::now();
    store->around(track, diff, player, 3);
    t1 = std::chrono::steady_clock::now();
    mineMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::printf("top 50:        p50 %.3f ms  p99 %.3f ms  (%d queries)\n", percentile(topMs, 0.5),
              percentile(topMs, 0.99), queries);
  std::printf("own rank ±3:   p50 %.3f ms  p99 %.3f ms\n", percentile(mineMs, 0.5),
              percentile(mineMs, 0.99));
  return 0;
}
