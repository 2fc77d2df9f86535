/*
 * Answers touches with a short-lived sprite. One hit rectangle sits at index 0 of the stage; its
 * handler spawns a burst when a touch that reaches it begins outside the excluded scenes, and an
 * app-life timer removes that burst again. The rectangle and the bursts are remembered here only
 * through weak references, so either may be removed elsewhere first.
 */
#include "app/touch_effect.h"

#include "app/app_random.h"
#include "engine/display.h"
#include "engine/engine.h"

namespace loom {
namespace {

constexpr double kBurstMs = 800;

// Weak, so once the rectangle is gone the next install builds a new one.
engine::NodeRef& installed() {
  static engine::NodeRef rect;
  return rect;
}

}  // namespace

const std::set<std::string>& touchEffectExcludedScenes() {
  static const std::set<std::string> names{"playScene"};
  return names;
}

engine::NodePtr spawnTouchEffect(double x, double y) {
  auto& e = engine::Engine::current();
  auto burst = engine::display::newSprite(nullptr, kTouchEffectSheet, {200, 200, 25}, kBurstMs, 1);
  burst->name = "touchEffect";
  burst->x = x;
  burst->y = y;
  burst->xScale = burst->yScale = 1.25;
  burst->rotation = static_cast<double>(randomBetween(-360, 360));
  burst->alpha = 0.5;
  engine::display::playSprite(*burst);
  // The timer holds a weak reference: a burst already gone by then leaves it nothing to do.
  engine::NodeRef ref = burst;
  // Bursts outlive a scene change.
  e.timers().performWithDelay(
      kBurstMs,
      [ref] {
        if (auto b = ref.lock()) b->removeSelf();
      },
      1, {.life = engine::TimerLife::App});
  return burst;
}

engine::NodePtr installTouchEffect() {
  auto& e = engine::Engine::current();
  if (auto rect = installed().lock(); rect && !rect->dead) return rect;
  auto rect = engine::display::newHitRect(nullptr, 360, 640, 720, 1280);
  rect->name = "touchEffectLayer";
  // Below the scene layer: everything the screens make lies above it.
  e.stage().insert(0, rect);
  rect->onTouch = [](const engine::TouchEvent& ev) {
    if (ev.phase != "began") return false;
    const std::string& scene = engine::Engine::current().scenes().currentName();
    if (touchEffectExcludedScenes().count(scene)) return false;
    spawnTouchEffect(ev.x, ev.y);
    // Not handled: global touch listeners still hear the touch.
    return false;
  };
  installed() = rect;
  return rect;
}

}  // namespace loom
