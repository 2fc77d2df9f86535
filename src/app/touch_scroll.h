// A vertical drag-scroller for lists: an invisible full-screen rectangle that follows a finger
// and moves a group after it, one eighth of the remaining distance per frame, between two
// bounds. It never stops touches, so the items under it still get their taps.
#pragma once

#include <memory>

#include "engine/node.h"
#include "engine/timers.h"

namespace loom {

struct TouchScrollParams {
  double scroll_top = 0;  // highest allowed y of the group (list at its start)
  double scroll_bot = 0;  // lowest allowed y (list at its end); normally negative
  bool debugMode = false;  // logs the group's y every frame
  // Where the rectangle goes; null puts it on top of the target's parent (or the stage).
  engine::Node* parent = nullptr;
};

struct TouchScroll {
  engine::NodePtr rect;
  engine::NodeRef target;
  double scroll_top = 0;
  double scroll_bot = 0;
  bool debugMode = false;
  bool isActivated = true;
  engine::FrameListeners::Id listmove = 0;
  double last = 0;
  double current = 0;
  bool removed = false;
};
using TouchScrollPtr = std::shared_ptr<TouchScroll>;

TouchScrollPtr createTouchScroll(const engine::NodePtr& target, TouchScrollParams params);
// Stops and deletes the scroller; nothing for an absent or already removed one.
void removeTouchScroll(const TouchScrollPtr& scroller);
void stopTouchScroll(const TouchScrollPtr& scroller);
void resumeTouchScroll(const TouchScrollPtr& scroller);

}  // namespace loom
