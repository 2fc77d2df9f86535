// Music select on the headless backend: building the screen, one frame of the list following a
// dragging finger, and one drawn frame at rest, with the shipped 22 tracks, 200 and 1,000.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "app/boot.h"
#include "app/game_context.h"
#include "content/resource_manager.h"
#include "content/track_catalog.h"
#include "engine/engine.h"
#include "engine/headless/headless_backend.h"
#include "engine/log.h"
#include "scenes/scene_registry.h"
#include "storage/local_data.h"

namespace {

namespace fs = std::filesystem;

class Sink : public engine::Scene {};

struct SelectWorld {
  engine::LogCapture quiet;
  engine::HeadlessBackend* backend = nullptr;
  std::unique_ptr<engine::Engine> eng;

  explicit SelectWorld(int tracks, bool draw = false) {
    engine::LogCapture::setQuiet(true);
    const auto data = fs::temp_directory_path() / "loom-select-bench";
    fs::remove_all(data);
    engine::DirConfig d = engine::dataDirs(data.string(), {});
    d.resource = LOOM_BENCH_RESOURCE_DIR;
    engine::files::configure(d);
    auto b = std::make_unique<engine::HeadlessBackend>();
    backend = b.get();
    backend->setRenderEveryFrame(draw);
    eng = std::make_unique<engine::Engine>(std::move(b));
    loom::resetGameContext();
    loom::registerGameScenes(eng->scenes());
    eng->scenes().registerScene("idle", [] { return std::make_unique<Sink>(); });
    loom::startUp({.firstScene = "idle"});
    loom::gameContext().createDocFile("sceneTutorial_musicSelect");
    // The list is what is measured: no downloads, the question is declined at once.
    loom::resourceManager::setAskDownload([](auto, auto no) { no(); });
    loom::setTrackData(catalogue(tracks));
  }
  ~SelectWorld() {
    loom::resourceManager::setAskDownload({});
    loom::localData::setServerLogSender({});
  }

  // The shipped records, repeated under new ids up to `n` tracks.
  static loom::TrackData catalogue(int n) {
    const loom::TrackData& shipped = loom::trackData();
    loom::TrackData out;
    for (int i = 0; i < n; ++i) {
      const std::string& from = shipped.index[static_cast<size_t>(i) % shipped.index.size()];
      const std::string id =
          i < static_cast<int>(shipped.index.size()) ? from : from + std::to_string(i);
      out.index.push_back(id);
      out.tracks[id] = *shipped.find(from);
    }
    return out;
  }

  void open() {
    auto& scenes = eng->scenes();
    scenes.gotoScene("idle");
    scenes.removeScene("musicSelect");
    engine::flushRemovedNodes();
    scenes.gotoScene("musicSelect");
  }
};

void BM_MusicSelectOpen(benchmark::State& state) {
  SelectWorld w(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    w.open();
    state.PauseTiming();
    w.eng->step();
    state.ResumeTiming();
  }
  state.counters["panels"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_MusicSelectOpen)->Arg(22)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

// A finger held on the list and moved up and down a little each frame: the list trails it.
void scrollFrames(benchmark::State& state, bool draw) {
  SelectWorld w(static_cast<int>(state.range(0)), draw);
  w.open();
  for (int i = 0; i < 120; ++i) w.eng->step();  // the gate opens, the glide settles
  w.backend->touch(w.eng->now(), 3, "began", 360, 800);
  w.eng->step();
  int k = 0;
  for (auto _ : state) {
    // Half a second up, half a second down.
    const int step = k++;
    const double phase = (step % 30) / 30.0;
    const double y = 800 + ((step / 30) % 2 ? 200 * (1 - phase) : 200 * phase);
    w.backend->touch(w.eng->now(), 3, "moved", 360, y);
    w.eng->step();
  }
  state.counters["panels"] = static_cast<double>(state.range(0));
}

void BM_MusicSelectScrollFrame(benchmark::State& state) {
  scrollFrames(state, false);
}
BENCHMARK(BM_MusicSelectScrollFrame)->Arg(22)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The same with the software renderer drawing every frame.
void BM_MusicSelectScrollFrameDrawn(benchmark::State& state) {
  scrollFrames(state, true);
}
BENCHMARK(BM_MusicSelectScrollFrameDrawn)
    ->Arg(22)
    ->Arg(200)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);

// Nothing moves: the frame the screen costs while the player reads it.
void BM_MusicSelectRestFrameDrawn(benchmark::State& state) {
  SelectWorld w(static_cast<int>(state.range(0)), true);
  w.open();
  for (int i = 0; i < 400; ++i) w.eng->step();  // the gate opens, the glide and fades settle
  for (auto _ : state) w.eng->step();
  state.counters["panels"] = static_cast<double>(state.range(0));
  state.counters["drawCalls"] = static_cast<double>(w.backend->lastRenderCounts().drawCalls);
}
BENCHMARK(BM_MusicSelectRestFrameDrawn)
    ->Arg(22)
    ->Arg(200)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
