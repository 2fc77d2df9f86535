// The play scene's per-frame update on the headless backend (no drawing): the hardest
// generated chart under autoplay, and a steady field of about 300 live notes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "app/game_context.h"
#include "engine/engine.h"
#include "engine/headless/headless_backend.h"
#include "engine/io/files.h"
#include "engine/log.h"
#include "play/play_scene.h"
#include "play/play_scene_impl.h"

namespace {

namespace fs = std::filesystem;

class Sink : public engine::Scene {};

struct PlayWorld {
  engine::LogCapture quiet;
  std::unique_ptr<engine::Engine> eng;
  PlayWorld(const std::string& chart, double duration) {
    engine::LogCapture::setQuiet(true);
    auto data = fs::temp_directory_path() / "loom-play-bench";
    engine::DirConfig d = engine::dataDirs(data.string(), {});
    d.resource = LOOM_BENCH_RESOURCE_DIR;
    engine::files::configure(d);
    eng = std::make_unique<engine::Engine>(std::make_unique<engine::HeadlessBackend>());
    loom::resetGameContext();
    auto& g = loom::gameContext();
    g.fonts.resolve();
    g.checkSettingFile();
    g.setSettingValue("autoPlay", true);
    auto& pd = g.playData;
    pd.trackName = "bench";
    pd.level = "10";
    pd.judgeMode = 3;
    pd.gaugeMode = 1;
    pd.lvCursor = 3;
    pd.bpm = 150;
    loom::setPlaySceneOverrides({.chartFile = chart, .musicDurationMs = duration});
    eng->scenes().registerScene("playScene", loom::makePlayScene);
    eng->scenes().registerScene("result", [] { return std::make_unique<Sink>(); });
    eng->scenes().gotoScene("playScene");
  }
  ~PlayWorld() { loom::setPlaySceneOverrides({}); }
};

// The chart with the most notes among the generated ones.
std::string hardestChart() {
  std::string best;
  size_t most = 0;
  std::error_code ec;
  for (auto& e : fs::recursive_directory_iterator(LOOM_BENCH_SERVER_ROOT, ec)) {
    if (e.path().extension() != ".bms") continue;
    std::ifstream f(e.path());
    std::string text((std::istreambuf_iterator<char>(f)), {});
    size_t notes = std::count_if(text.begin(), text.end(), [](char c) { return c != '0'; });
    if (notes > most) most = notes, best = e.path().string();
  }
  return best;
}

// A whole autoplay play of the hardest chart; reports the mean and the slowest frame.
void BM_PlayHardestChartPerFrame(benchmark::State& state) {
  const std::string chart = hardestChart();
  if (chart.empty()) {
    state.SkipWithError("no generated charts; build the content first");
    return;
  }
  double worst = 0, total = 0;
  long frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    PlayWorld w(chart, 200000);
    auto& scene = dynamic_cast<loom::PlayScene&>(*w.eng->scenes().find("playScene"));
    state.ResumeTiming();
    while (!scene.hasEnded() && frames < 20000000) {
      auto t0 = std::chrono::steady_clock::now();
      w.eng->step();
      double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      worst = std::max(worst, ms);
      total += ms;
      ++frames;
      // Stop once the chart is over; the long music tail is idle.
      if (scene.playClock() > 150000) break;
    }
  }
  state.counters["ms_per_frame"] = frames ? total / frames : 0;
  state.counters["worst_frame_ms"] = worst;
}
BENCHMARK(BM_PlayHardestChartPerFrame)->Unit(benchmark::kMillisecond)->Iterations(2);

// Notes every 8 ms across the six lanes: about 310 notes live at any moment.
std::string denseChart(const std::string& path) {
  std::ostringstream s;
  s << "#PLAYER 1\n#BPM 125\n#STAGEFILE s.png\n\n*---------------------- MAIN DATA FIELD\n";
  s << "#00001:0A\n";
  const char* channels[] = {"11", "12", "13", "14", "15", "18"};
  // 125 BPM: 1920 ms a measure; 240 units a measure on each of six channels = every 8 ms.
  for (int m = 1; m < 200; ++m)
    for (int c = 0; c < 6; ++c) {
      char measure[8];
      std::snprintf(measure, sizeof measure, "%03d", m);
      s << "#" << measure << channels[c] << ":";
      for (int u = 0; u < 40; ++u) s << (u % 6 == c ? "01" : "00");
      s << "\n";
    }
  std::ofstream(path) << s.str();
  return path;
}

void BM_PlayFrameWith300LiveNotes(benchmark::State& state) {
  const std::string chart = denseChart((fs::temp_directory_path() / "loom-dense.bms").string());
  PlayWorld w(chart, 400000);
  // Into the steady state: past the lead-in, the field is full.
  for (int i = 0; i < 600; ++i) w.eng->step();
  for (auto _ : state) w.eng->step();
}
BENCHMARK(BM_PlayFrameWith300LiveNotes)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(3000)
    ->Repetitions(3);

}  // namespace
