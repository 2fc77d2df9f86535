// Load for the rankings: registers players and sends real replays of one shipped chart (made-up
// players of varied skill, so every replay differs) to one or more servers from several
// threads, and prints verified submissions a second with the latency's p50 and p99.
//   tenvra-rank-load ROOT TRACK DIFFICULTY PLAYS THREADS URL [URL...]
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "replay_verifier.h"
#include "support/human_player.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Status 0 stands for no HTTP response at all, so callers that test for 200 count it as a failure.
// Parsing is told not to throw: a body that is not JSON gives a discarded value instead of an
// exception in a sender thread.
json post(httplib::Client& c, const json& body, int* status) {
  auto r = c.Post("/", body.dump(), "application/json");
  *status = r ? r->status : 0;
  return r ? json::parse(r->body, nullptr, false) : json();
}

}  // namespace

int main(int argc, char** argv) {
  // Seven counts the program's name, the five fixed arguments and at least one URL, so urls is
  // never empty and the modulo that spreads the threads over it has a divisor.
  if (argc < 7) {
    std::fprintf(stderr, "usage: %s ROOT TRACK DIFFICULTY PLAYS THREADS URL [URL...]\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1], track = argv[2];
  const int difficulty = std::stoi(argv[3]), plays = std::stoi(argv[4]),
            threads = std::stoi(argv[5]);
  std::vector<std::string> urls(argv + 6, argv + argc);
  // chartPathFor gives an empty path when there is no such chart. Opening that fails and leaves
  // chart empty, so the one test below covers a missing chart and an empty file.
  std::ifstream in(rank::chartPathFor(root, track, difficulty), std::ios::binary);
  const std::string chart{std::istreambuf_iterator<char>(in), {}};
  if (chart.empty()) {
    std::fprintf(stderr, "no chart for %s %d\n", track.c_str(), difficulty);
    return 1;
  }
  // Another seed per run, so a second run against the same database sends no replay twice.
  const char* seedText = std::getenv("LOOM_LOAD_SEED");
  // Replay i is made from seed + i and a jitter that repeats every 25 replays. Seeds 100 and 125
  // with 50 plays would overlap: replay 25 of the first run and replay 0 of the second both use
  // seed 125 and 5 ms. Seeds at least PLAYS apart avoid this.
  const unsigned seed = seedText ? static_cast<unsigned>(std::stoul(seedText)) : 100u;
  // Sized before the threads start, so each maker writes its own slot and no lock or reallocation
  // is involved.
  std::vector<std::string> replays(static_cast<size_t>(plays));
  {
    std::atomic<int> next{0};
    std::vector<std::thread> makers;
    for (int t = 0; t < threads; ++t)
      makers.emplace_back([&] {
        // The atomic increment hands each index to one thread; the counter ends above plays, which
        // is why the senders later have a counter of their own.
        for (int i; (i = next++) < plays;)
          replays[static_cast<size_t>(i)] = loom::replay::toText(loom::replay::encode(
              loom_test::playLive(
                  chart, loom::bmsReader::IDENTITY_LANES, 0,
                  loom::PlayRules{.judgeMode = difficulty}, false,
                  {.jitterMs = 5.0 + i % 25, .seed = seed + static_cast<unsigned>(i)})
                  .replay));
      });
    for (auto& m : makers) m.join();
  }
  std::printf("%d replays of %s/%d, %zu bytes each on average\n", plays, track.c_str(), difficulty,
              replays.empty() ? 0 : replays[0].size() * 3 / 4);

  {
    // The server's own work per submission: decode, check and re-run the replay.
    const auto verify = rank::replayVerifier(root);
    // A replay refused here ends the program before a server is contacted, so a refusal seen later
    // is not down to these samples.
    const int n = std::min(plays, 20);
    std::string bytes;
    const auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) {
      bytes = *loom::replay::fromText(replays[static_cast<size_t>(i)]);
      if (!std::holds_alternative<rank::Verified>(verify(track, difficulty, bytes))) {
        std::fprintf(stderr, "a generated replay does not verify\n");
        return 1;
      }
    }
    std::printf("re-run and check of one replay: %.2f ms (mean of %d, one thread)\n",
                std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / n, n);
  }

  std::atomic<int> next{0}, verified{0}, refused{0};
  std::mutex mutex;
  std::vector<double> latencies;
  const auto start = Clock::now();
  std::vector<std::thread> senders;
  for (int t = 0; t < threads; ++t)
    senders.emplace_back([&, t] {
      // Threads are dealt to the servers in turn: with 8 threads and 3 URLs the servers get 3, 3
      // and 2. With fewer threads than URLs the last servers get no load.
      httplib::Client client(urls[static_cast<size_t>(t) % urls.size()]);
      client.set_read_timeout(30, 0);
      int status = 0;
      json who;
      int mine = 0;
      // Registrations and submissions count alike against an address. With the defaults of
      // RankLimits, one thread's 50 plays take 10 registrations and 50 submissions, which is the
      // whole allowance of 60 a minute.
      for (int i; (i = next++) < plays;) {
        // A new player every few plays, as a crowd of players would send them.
        if (mine++ % 5 == 0) who = post(client, {{"method", "registerPlayer"}}, &status);
        // Taken after any registration, so a latency covers submitPlay alone, while the total time
        // below includes the registrations.
        const auto t0 = Clock::now();
        const json answer = post(client,
                                 {{"method", "submitPlay"},
                                  {"id", who["id"]},
                                  {"secret", who["secret"]},
                                  {"track", track},
                                  {"difficulty", difficulty},
                                  {"replay", replays[static_cast<size_t>(i)]}},
                                 &status);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        (status == 200 ? verified : refused)++;
        if (status != 200)
          std::fprintf(stderr, "refused (%d): %s\n", status, answer.dump().c_str());
        // Locked only for the append, after the request has finished, so the threads still send in
        // parallel.
        std::lock_guard lock(mutex);
        latencies.push_back(ms);
      }
    });
  for (auto& s : senders) s.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::sort(latencies.begin(), latencies.end());
  // Needs the sorted vector. The index is cut down to a whole number: of 200 latencies, p99 is
  // 0.99 * 199 = 197.01, so element 197.
  auto pct = [&](double p) {
    return latencies.empty() ? 0 : latencies[static_cast<size_t>(p * (latencies.size() - 1))];
  };
  std::printf(
      "%d verified, %d refused in %.2f s: %.1f verified submissions/s; "
      "latency p50 %.1f ms p99 %.1f ms (%d threads, %zu servers)\n",
      verified.load(), refused.load(), seconds, verified / seconds, pct(0.5), pct(0.99), threads,
      urls.size());
  return refused > 0 ? 1 : 0;
}
