/*
 * Builds a test screen that exercises clipping, tweens, blend modes, sprite animation, text and
 * audio together. The pictures are computed pixel by pixel: glow, planet and ringSheet fill a
 * buffer through argb and hand it to the asset store as a bitmap. create() then places everything
 * under the scene's view and starts two looping sounds, whose handles are kept so that destroy()
 * can stop and release them.
 */
#include "scenes/dev_check_scene.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/assets.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "engine/io/files.h"

namespace loom {
namespace {

using engine::BitmapPtr;
using engine::Engine;
namespace display = engine::display;

uint32_t argb(double a, double r, double g, double b) {
  auto c = [](double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, 1.0) * 255 + 0.5); };
  return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// Alpha is the square of the closeness to the centre, so halfway out it is 0.25 and the corners
// are fully transparent. The size must be at least 2, because a size of 1 makes the radius c zero
// and divides by it.
BitmapPtr glow(int size, double r, double g, double b) {
  std::vector<uint32_t> px(static_cast<size_t>(size) * size);
  double c = (size - 1) / 2.0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      double d = std::hypot(x - c, y - c) / c;
      double a = std::clamp(1 - d, 0.0, 1.0);
      px[static_cast<size_t>(y) * size + x] = argb(a * a, r, g, b);
    }
  return engine::assets().fromPixels(size, size, px.data());
}

BitmapPtr planet(int size) {
  std::vector<uint32_t> px(static_cast<size_t>(size) * size);
  // For an even size the centre falls between pixels, at 127.5 for 256. The 0.92 leaves a clear
  // margin, giving a radius of 117.3.
  double c = (size - 1) / 2.0, rad = c * 0.92;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      double dx = (x - c) / rad, dy = (y - c) / rad, d = std::hypot(dx, dy);
      // Pixels off the disc keep the buffer's initial zero, which is fully transparent.
      if (d > 1) continue;
      // Brightness is 1 at (-0.4, -0.4) and falls with distance from there, reaching 0.35 at 1.6,
      // so one side of the disc looks lit.
      double light = std::clamp(0.35 + 0.65 * (1 - std::hypot(dx + 0.4, dy + 0.4) / 1.6), 0.0, 1.0);
      // Runs from 0 to 1 in stripes across dy; the inner sine of dx bends them so they are not
      // straight.
      double band = 0.5 + 0.5 * std::sin(dy * 9 + std::sin(dx * 3));
      // (1 - d) * rad is the distance to the rim in pixels, so only the outermost pixel fades and
      // the edge looks smooth.
      double edge = std::clamp((1 - d) * rad, 0.0, 1.0);
      px[static_cast<size_t>(y) * size + x] =
          argb(edge, light * (0.35 + 0.3 * band), light * (0.25 + 0.2 * band), light * 0.85);
    }
  return engine::assets().fromPixels(size, size, px.data());
}

// Eight frames of an expanding ring, side by side.
BitmapPtr ringSheet(int frame, int frames) {
  std::vector<uint32_t> px(static_cast<size_t>(frame) * frames * frame);
  double c = (frame - 1) / 2.0;
  for (int f = 0; f < frames; ++f) {
    // The radius grows from 0.2 to 0.95 of c, 9.5 to about 45 pixels for a frame of 96. Dividing
    // by frames - 1 makes the last frame reach the full size, so at least two frames are needed.
    double radius = c * (0.2 + 0.75 * f / (frames - 1));
    // With eight frames this goes from 1 down to 0.125, so the last ring is faint but still drawn.
    double fade = 1 - static_cast<double>(f) / frames;
    for (int y = 0; y < frame; ++y)
      for (int x = 0; x < frame; ++x) {
        double d = std::abs(std::hypot(x - c, y - c) - radius);
        double a = std::clamp(1 - d / 4, 0.0, 1.0) * fade;
        // A row of the sheet spans all frames, so the stride is frame * frames and f * frame
        // selects the column block.
        px[static_cast<size_t>(y) * frame * frames + f * frame + x] = argb(a, 0.4, 0.95, 1);
      }
  }
  return engine::assets().fromPixels(frame * frames, frame, px.data());
}

class DevCheckScene : public engine::Scene {
 public:
  // Both sounds loop forever, so they must be stopped here. The channels match those used in
  // create(), and they are stopped before their sounds are released.
  void destroy() override {
    auto& audio = Engine::current().audio();
    audio.stop(1);
    audio.stop(9);
    audio.release(music_);
    audio.release(effect_);
  }

  void create() override {
    engine::Node* v = view.get();
    auto bg = display::newRect(v, 360, 640, 720, 1280);
    bg->fill = {0.04, 0.05, 0.14, 1};

    // Star field in a clipped window, scrolling by tween.
    auto window = display::newContainer(v, 640, 300);
    window->x = 360;
    window->y = 230;
    auto frame = display::newRect(window.get(), 0, 0, 640, 300);
    frame->fill = {0.08, 0.1, 0.25, 1};
    auto field = display::newGroup(window.get());
    BitmapPtr star = glow(24, 1, 0.95, 0.8);
    auto& rnd = Engine::current().random();
    for (int i = 0; i < 90; ++i) {
      auto s = display::newImage(field.get(), star);
      s->x = rnd.between(-700, 700);
      s->y = rnd.between(-150, 150);
      double k = 0.3 + rnd.unit();
      s->xScale = s->yScale = k;
      s->blendMode = engine::BlendMode::Add;
    }
    // Shifts the field by one window width; stars placed beyond the right edge come into view
    // while the container clips the rest.
    Engine::current().tweens().to(field, {.to = {.x = -640}, .time = 8000, .tag = "dev"});

    // A planet: scaled, rotated, and faded in.
    auto p = display::newImage(v, planet(256));
    p->x = 200;
    p->y = 560;
    p->xScale = 1.2;
    p->yScale = 1.2;
    p->alpha = 0;
    Engine::current().tweens().to(
        p, {.to = {.rotation = 90, .alpha = 1}, .time = 1500, .easing = engine::Easing::OutCubic});

    // Additive and screen glows overlapping on a coloured plate.
    auto plate = display::newRect(v, 530, 560, 260, 200);
    plate->fill = {0.55, 0.2, 0.45, 1};
    // The two glows are 180 wide and 100 apart, so they overlap by 80 and both blend modes can be
    // compared on the same plate.
    auto addGlow = display::newImage(v, glow(180, 0.2, 0.7, 1));
    addGlow->x = 480;
    addGlow->y = 560;
    addGlow->blendMode = engine::BlendMode::Add;
    auto screenGlow = display::newImage(v, glow(180, 1, 0.8, 0.2));
    screenGlow->x = 580;
    screenGlow->y = 560;
    screenGlow->blendMode = engine::BlendMode::Screen;

    // Sprite animation.
    auto ring = display::newSprite(v, ringSheet(96, 8), {96, 96, 8}, 800, 0);
    ring->x = 360;
    ring->y = 780;
    ring->xScale = ring->yScale = 2;
    ring->blendMode = engine::BlendMode::Add;
    display::playSprite(*ring);

    // Texts in the three languages.
    const char* lines[] = {"별빛 항로에 오신 것을 환영합니다", "星の航路へようこそ",
                           "Welcome aboard, traveller"};
    for (int i = 0; i < 3; ++i) {
      auto t = display::newText(v, lines[i], 360, 960 + i * 70, "", 40);
      t->fill = i == 1 ? engine::Color{1, 0.85, 0.4, 1} : engine::Color{0.85, 0.95, 1, 1};
    }
    // Sound: the menu music streamed on a loop with a fade, and a loaded effect on a loop.
    auto& audio = Engine::current().audio();
    music_ =
        audio.loadStream(engine::files::pathFor("res/sounds/gameBGM.ogg", engine::Dir::Resource));
    if (audio.play(music_, {.channel = 1, .times = engine::kPlayForever})) {
      // Starts from silence so that the fade to 0.8 over three seconds is heard from its
      // beginning.
      audio.setVolume(1, 0.0f);
      audio.fadeTo(1, 0.8f, 3000);
    }
    effect_ = audio.loadSound(
        engine::files::pathFor("res/sounds/decide_tick.ogg", engine::Dir::Resource));
    audio.play(effect_, {.channel = 9, .times = engine::kPlayForever});
    audio.setVolume(9, 0.3f);

    auto title = display::newText(v, "Tenvra Loom", 360, 1180, "", 56);
    Engine::current().tweens().to(
        title, {.to = {.y = 1160}, .time = 1200, .easing = engine::Easing::InOutBounce});
  }

 private:
  engine::SoundHandle music_, effect_;
};

}  // namespace

// Returning the base type lets the class itself stay private to the anonymous namespace.
std::unique_ptr<engine::Scene> makeDevCheckScene() {
  return std::make_unique<DevCheckScene>();
}

}  // namespace loom
