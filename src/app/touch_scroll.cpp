/*
 * Splits dragging into two halves that share the TouchScroll state: the rectangle's touch handler
 * records where the finger is, and a frame listener moves the group toward it. Stopping only
 * pauses the movement, while removal unregisters the listener and deletes the rectangle.
 */
#include "app/touch_scroll.h"

#include <cstdio>

#include "app/game_context.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace loom {
namespace {

// Each frame uses up an eighth of the gap: with last 100 and current 180, the group moves 10 and
// last becomes 110, so the next step is 8.75. last advances even when y is held at a bound.
void listmove(TouchScroll& s) {
  auto group = s.target.lock();
  if (!s.isActivated || !group || group->dead) return;
  const double d = s.current - s.last;
  s.last += d / 8;
  double y = group->y + d / 8;
  if (y >= s.scroll_top)
    y = s.scroll_top;
  else if (y < s.scroll_bot)
    y = s.scroll_bot;
  group->y = y;
  if (s.debugMode) {
    char line[32];
    std::snprintf(line, sizeof line, "%g", y);
    engine::log(line);
  }
}

}  // namespace

TouchScrollPtr createTouchScroll(const engine::NodePtr& target, TouchScrollParams params) {
  auto s = std::make_shared<TouchScroll>();
  s->target = target;
  s->scroll_top = params.scroll_top;
  s->scroll_bot = params.scroll_bot;
  s->debugMode = params.debugMode;

  engine::Node* parent = params.parent;
  if (!parent && target && target->parent) parent = target->parent;
  s->rect = engine::display::newHitRect(parent, 360, 640, 720, 1280);
  s->rect->name = "touchScroll";

  // Held weakly because the scroller owns the rectangle, and a strong capture in its handler would
  // form a cycle.
  std::weak_ptr<TouchScroll> weak = s;
  s->rect->onTouch = [weak](const engine::TouchEvent& e) {
    auto self = weak.lock();
    if (!self) return false;
    auto& input = engine::Engine::current().input();
    // Comes before the gate and activation checks, so focus is given back even if the scroller was
    // stopped mid-drag.
    if (e.phase == "ended" || e.phase == "cancelled") {
      if (input.focus(e.id) == self->rect.get()) input.setFocus(nullptr, e.id);
      return false;
    }
    if (!gameContext().gateOpen() || !self->isActivated) return false;
    if (e.phase == "began") {
      input.setFocus(self->rect.get(), e.id);
      // Equal values cancel what was left of an earlier glide.
      self->last = self->current = e.y;
    } else if (e.phase == "moved") {
      self->current = e.y;
    }
    return false;
  };
  // The handler keeps the scroller alive until it is removed, or until its group is gone.
  s->listmove = engine::Engine::current().frameListeners().add([s](double) {
    if (s->target.expired() || s->target.lock()->dead) {
      engine::Engine::current().frameListeners().remove(s->listmove);
      s->removed = true;
      if (s->rect) s->rect->removeSelf();
      return;
    }
    listmove(*s);
  });
  return s;
}

void removeTouchScroll(const TouchScrollPtr& scroller) {
  if (!scroller || scroller->removed) return;
  engine::log("Remove Listmove");
  scroller->removed = true;
  scroller->isActivated = false;
  if (engine::Engine::running())
    engine::Engine::current().frameListeners().remove(scroller->listmove);
  if (scroller->rect) scroller->rect->removeSelf();
}

void stopTouchScroll(const TouchScrollPtr& scroller) {
  if (!scroller || scroller->removed) return;
  // current and last keep their values, so a glide cut short here goes on after a resume.
  scroller->isActivated = false;
  engine::log("touch scroll stopped");
}

void resumeTouchScroll(const TouchScrollPtr& scroller) {
  if (!scroller || scroller->removed) return;
  scroller->isActivated = true;
  engine::log("touch scroll activated.");
}

}  // namespace loom
