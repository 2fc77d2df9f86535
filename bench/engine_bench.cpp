// Frame costs of the display layer on the headless backend (software rendering).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "engine/assets.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "engine/headless/headless_backend.h"

namespace {

// Times two loads on an engine that runs without a window: whole frames with many images and
// texts, and the tween update alone. Each case builds its own World, which sets the data
// directories, hands a headless backend to a new engine and keeps a raw pointer to it for later
// settings. That pointer is valid only while the engine lives, since the engine owns the backend.
struct World {
  std::unique_ptr<engine::Engine> eng;
  engine::HeadlessBackend* backend = nullptr;
  World() {
    engine::DirConfig d =
        engine::dataDirs((std::filesystem::temp_directory_path() / "loom-bench").string(), {});
    engine::files::configure(d);
    auto b = std::make_unique<engine::HeadlessBackend>();
    backend = b.get();
    eng = std::make_unique<engine::Engine>(std::move(b));
  }
};

engine::BitmapPtr dot(int size) {
  std::vector<uint32_t> px(static_cast<size_t>(size) * size, 0xc0ffd070);
  return engine::assets().fromPixels(size, size, px.data());
}

// 2,000 moving images and 200 texts: per-frame listener moves them, then a software render.
void BM_FrameWithImagesAndTexts(benchmark::State& state) {
  World w;
  w.backend->setRenderEveryFrame(true);
  auto bmp = dot(32);
  std::vector<engine::NodePtr> nodes;
  auto& rnd = w.eng->random();
  for (int i = 0; i < 2000; ++i) {
    auto n = engine::display::newImage(nullptr, bmp);
    n->x = rnd.between(0, 720);
    n->y = rnd.between(0, 1280);
    n->alpha = 0.8;
    nodes.push_back(n);
  }
  for (int i = 0; i < 200; ++i) {
    auto t = engine::display::newText(nullptr, "score 12345 별 星", rnd.between(0, 720),
                                      rnd.between(0, 1280), "", 22);
    nodes.push_back(t);
  }
  // The listener refers to the local node list, so step() may run only while this function is
  // active. Images were pushed first, so indexes below 2000 never reach a text.
  w.eng->frameListeners().add([&](double now) {
    for (size_t i = 0; i < 2000; ++i) {
      // Images are spread 7 units apart and wrap at 1280: with now at 1000, image 10 is at 300 +
      // 70 = 370 and image 200 at 1700 % 1280 = 420.
      nodes[i]->y = static_cast<double>((static_cast<int>(now * 0.3) + i * 7) % 1280);
    }
  });
  for (auto _ : state) w.eng->step();
}
BENCHMARK(BM_FrameWithImagesAndTexts)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ThousandTweens(benchmark::State& state) {
  World w;
  auto bmp = dot(8);
  std::vector<engine::NodePtr> nodes;
  for (int i = 0; i < 1000; ++i) nodes.push_back(engine::display::newImage(nullptr, bmp));
  double now = 0;
  engine::Tweens& tw = w.eng->tweens();
  // The huge duration keeps the tweens from finishing during the run, so each update has the full
  // thousand to work on.
  for (auto& n : nodes)
    tw.to(n, {.to = {.x = 700, .y = 1200, .alpha = 0},
              .time = 1e12,
              .easing = engine::Easing::OutCubic});
  // Only the tween update is called, with a local clock moved on one frame length per iteration;
  // no engine step runs here.
  for (auto _ : state) {
    now += engine::kFrameMs;
    tw.update(now);
  }
  state.counters["tweens"] = static_cast<double>(tw.size());
}
BENCHMARK(BM_ThousandTweens)->Unit(benchmark::kMicrosecond);

}  // namespace
