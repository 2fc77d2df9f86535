// Re-running a replay of the longest shipped chart with the play core alone, as the chart tool
// and the game server do: decode, check the chart's hash, read it, run every frame and press.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "play/replay_run.h"
#include "support/human_player.h"

namespace {

namespace fs = std::filesystem;

// Finds the shipped chart whose last note comes latest, records a simulated play of it and times
// decoding and verifying that replay. The search and the simulated play happen once, on the first
// call to longest(), and stay outside the timed loop. If the content directory does not exist, the
// chart text stays empty and the benchmark is skipped with an error.
struct Longest {
  std::string name, chart, replay;
};

const Longest& longest() {
  static const Longest l = [] {
    Longest out;
    // Starting below zero lets a readable chart without notes, whose end is 0, still be chosen
    // over nothing.
    double longestEnd = -1;
    const fs::path root = fs::path(LOOM_BENCH_SERVER_ROOT) / "DataDownload" / "TrackData";
    if (!fs::exists(root)) return out;
    for (auto& e : fs::recursive_directory_iterator(root)) {
      if (e.path().extension() != ".bms") continue;
      std::ifstream f(e.path(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(f)), {});
      std::string error;
      auto chart = loom::bmsReader::readText(text, loom::bmsReader::IDENTITY_LANES, 0, error);
      if (!chart) continue;
      // The end is the latest of the lanes' last notes, taking each lane's list to be in time
      // order; holds are not looked at. On a tie the chart found first stays.
      double end = 0;
      for (const auto& lane : chart->lanes)
        if (!lane.note.empty()) end = std::max(end, lane.note.back().timing);
      if (end > longestEnd) longestEnd = end, out.name = e.path().string(), out.chart = text;
    }
    // The play uses the same lane order and options as the search, with jitter, misses and early
    // releases set so that the presses are not perfect.
    auto live = loom_test::playLive(out.chart, loom::bmsReader::IDENTITY_LANES, 0,
                                    {.judgeMode = loom::NORMAL}, true,
                                    {.jitterMs = 25, .missChance = 0.05, .earlyRelease = 0.2});
    out.replay = loom::replay::encode(live.replay);
    return out;
  }();
  return l;
}

void BM_RerunLongestTrack(benchmark::State& state) {
  const Longest& l = longest();
  if (l.chart.empty()) {
    state.SkipWithError("content not built");
    return;
  }
  for (auto _ : state) {
    std::string error;
    auto r = loom::replay::decode(l.replay, error);
    // A replay that fails to decode skips verification, and the error text then tells which of the
    // two steps failed.
    auto run = r ? loom::replay::verify(*r, l.chart, error) : std::nullopt;
    if (!run) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(run);
  }
  // The label names the chart by folder and file, such as "startingpoint/08.bms", followed by the
  // size of the encoded replay.
  state.SetLabel(fs::path(l.name).parent_path().filename().string() + "/" +
                 fs::path(l.name).filename().string() + ", " + std::to_string(l.replay.size()) +
                 " bytes");
}
BENCHMARK(BM_RerunLongestTrack)->Unit(benchmark::kMillisecond);

}  // namespace
