// Cost of one settings read as the screens pay it: owner file probe, file read, decipher with a
// warm key cache, JSON decode.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/io/files.h"
#include "engine/log.h"
#include "storage/local_data.h"
#include "storage/settings.h"

namespace {

namespace fs = std::filesystem;

// Times reading one setting, writing one setting and reading a filled play record table, each
// through the game's own storage functions. Every case starts by creating a BenchDirs, which
// points the engine's file paths into a new temporary directory and deletes it at the end, so runs
// do not see each other's files or the player's. It has to be created before the first storage
// call.
struct BenchDirs {
  BenchDirs() {
    std::string pattern = (fs::temp_directory_path() / "loom-bench-XXXXXX").string();
    root = mkdtemp(pattern.data()) ? pattern : std::string();
    engine::files::configure(
        {root + "/documents", root + "/caches", root + "/temporary", root + "/resource"});
  }
  ~BenchDirs() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string root;
};

void BM_GetSettingValue(benchmark::State& state) {
  BenchDirs dirs;
  loom::settings::checkSettingFile();  // also warms the key cache
  for (auto _ : state) benchmark::DoNotOptimize(loom::settings::getSettingValue("noteSpeed"));
}
// Of the five repetitions only the aggregates, such as mean, median and deviation, are printed.
BENCHMARK(BM_GetSettingValue)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_SetSettingValue(benchmark::State& state) {
  BenchDirs dirs;
  loom::settings::checkSettingFile();
  int v = 0;
  // The value goes up on each iteration, so no write repeats the one before it.
  for (auto _ : state) benchmark::DoNotOptimize(loom::settings::setSettingValue("sync", ++v));
}
BENCHMARK(BM_SetSettingValue)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_GetLocalData(benchmark::State& state) {
  BenchDirs dirs;
  engine::LogCapture::setQuiet(true);  // its log lines would swamp the report
  engine::LogCapture quiet;
  using loom::localData::slot;
  // Fills 22 tracks with 3 levels each, 66 scores in all, before timing starts.
  for (int t = 0; t < 22; ++t)
    for (int d = 1; d <= 3; ++d)
      loom::localData::setLocalData(
          slot({"PlayData", "track" + std::to_string(t), d, "score"}, 900000));
  // Asks for "PlayData" without a track or level, so the read covers the whole table and not a
  // single score.
  for (auto _ : state)
    benchmark::DoNotOptimize(loom::localData::getLocalData(slot({"PlayData"}, true)));
}
BENCHMARK(BM_GetLocalData)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
