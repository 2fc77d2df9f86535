/*
 * Turns raw touches, keys and wheel turns into handler calls. A touch goes to the node holding
 * that finger's focus, or else down the hit list and on to the global listeners; a release that
 * stayed in place is then tried as a tap. Keys and wheel turns go to listeners alone. Handlers may
 * remove nodes or listeners while being called, so handlers are copied before the call and removed
 * listeners are only flagged until a touch dispatch ends.
 */
#include "engine/input.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Walks children top-most first, honouring visibility and mask windows.
void collectHits(const NodePtr& node, const Affine& parentWorld, Point p, bool forTap,
                 std::vector<NodePtr>& out) {
  if (node->dead) return;
  // An invisible node hides its whole subtree from hits unless it is marked hit-testable.
  if (!node->isVisible && !node->isHitTestable) return;
  Affine world = parentWorld * node->localTransform();
  Affine inv = world.inverse();
  Point local = inv.apply(p);
  // The mask is tested in the node's own coordinates and cuts off its children too.
  if (node->mask && !node->mask->contains(local)) return;
  // Later children lie on top, and children are collected before their parent, which gives the
  // top-most first order.
  for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
    collectHits(*it, world, p, forTap, out);
  bool wants = forTap ? static_cast<bool>(node->onTap) : static_cast<bool>(node->onTouch);
  if (!wants || node->isGroup()) {
    // A group with a handler is hit through its children's bounds.
    if (wants && node->isGroup() && !out.empty()) {
      bool childHit = false;
      // `out` also holds hits from branches walked earlier, so a hit counts only if this group is
      // among its ancestors.
      for (const auto& h : out)
        for (Node* q = h->parent; q; q = q->parent)
          if (q == node.get()) childHit = true;
      if (childHit) out.push_back(node);
    }
    return;
  }
  bool shown = node->isVisible && node->alpha > 0;
  if (!shown && !node->isHitTestable) return;
  if (node->contentRect().contains(local)) out.push_back(node);
}

}  // namespace

void Input::setFocus(Node* node, int64_t touchId) {
  auto it = fingers_.find(touchId);
  if (it == fingers_.end()) {
    if (!node) return;
    it = fingers_.emplace(touchId, Finger{0, 0, {}}).first;
  }
  // A weak reference: focus does not keep a node alive.
  it->second.focus = node ? node->weak_from_this() : NodeRef();
}

Node* Input::focus(int64_t touchId) const {
  auto it = fingers_.find(touchId);
  if (it == fingers_.end()) return nullptr;
  auto n = it->second.focus.lock();
  return n && !n->dead ? n.get() : nullptr;
}

Input::ListenerId Input::addKeyListener(KeyHandler handler) {
  listeners_.push_back({nextId_++, std::move(handler), nullptr});
  return listeners_.back().id;
}

Input::ListenerId Input::addWheelListener(WheelHandler handler) {
  listeners_.push_back({nextId_++, nullptr, nullptr, false, std::move(handler)});
  return listeners_.back().id;
}

Input::ListenerId Input::addTouchListener(TouchHandler handler) {
  listeners_.push_back({nextId_++, nullptr, std::move(handler)});
  return listeners_.back().id;
}

void Input::removeListener(ListenerId id) {
  for (auto& l : listeners_)
    if (l.id == id) l.removed = true;
}

std::vector<NodePtr> Input::hitTest(Point p, bool forTap) const {
  std::vector<NodePtr> out;
  collectHits(root_.shared_from_this(), Affine{}, p, forTap, out);
  return out;
}

bool Input::dispatchTouch(const RawTouch& raw, double now) {
  if (touchObserver_) touchObserver_(raw);
  // A new press replaces the finger's record, dropping old focus and movement.
  if (raw.phase == "began") fingers_[raw.id] = Finger{raw.x, raw.y, {}};
  auto fit = fingers_.find(raw.id);
  if (fit == fingers_.end()) return false;  // moved/ended of a finger we never saw begin
  // A copy, because the record is erased below before handlers run when the touch ends.
  Finger finger = fit->second;
  // Movement sticks: from (100, 100) to (118, 118) is about 25.5, over the slop, and coming back
  // does not make it a tap again.
  if (std::hypot(raw.x - finger.xStart, raw.y - finger.yStart) > kTapSlop) {
    fit->second.moved = true;
    finger.moved = true;
  }
  const bool ending = raw.phase == "ended" || raw.phase == "cancelled";
  if (ending) fingers_.erase(raw.id);

  TouchEvent ev{raw.phase, raw.id, raw.x, raw.y, finger.xStart, finger.yStart, now, nullptr};
  ev.stamp = raw.stamp;
  bool handled = false;
  if (auto focused = finger.focus.lock(); focused && !focused->dead) {
    ev.target = focused.get();
    if (focused->onTouch) {
      auto handler = focused->onTouch;
      handler(ev);
    }
    // Focus claims the event whatever the handler returns, or even without one.
    handled = true;
  } else {
    // The list holds shared pointers, so a node removed by an earlier handler still exists here
    // and is skipped by its dead flag.
    for (const NodePtr& n : hitTest({raw.x, raw.y}, false)) {
      if (n->dead || !n->onTouch) continue;
      ev.target = n.get();
      auto handler = n->onTouch;  // the handler may remove its node
      if (handler(ev)) {
        handled = true;
        break;
      }
    }
  }
  if (!handled) {
    // Listeners added during the loop wait for the next touch. Unlike keys, touches go to the
    // oldest listener first.
    const size_t count = listeners_.size();
    for (size_t i = 0; i < count && i < listeners_.size(); ++i) {
      if (listeners_[i].removed || !listeners_[i].touch) continue;
      auto handler = listeners_[i].touch;
      ev.target = nullptr;
      if (handler(ev)) {
        handled = true;
        break;
      }
    }
  }
  // Tried even when a touch handler took the release; a cancelled touch never taps.
  if (raw.phase == "ended" && !finger.moved) {
    TapEvent tap{raw.x, raw.y, 1, nullptr};
    for (const NodePtr& n : hitTest({raw.x, raw.y}, true)) {
      if (n->dead || !n->onTap) continue;
      tap.target = n.get();
      auto handler = n->onTap;
      if (handler(tap)) {
        handled = true;
        break;
      }
    }
  }
  std::erase_if(listeners_, [](const Listener& l) { return l.removed; });
  return handled;
}

bool Input::dispatchKey(const KeyEvent& key) {
  std::vector<Listener> snapshot;
  for (auto it = listeners_.rbegin(); it != listeners_.rend(); ++it)
    if (it->key && !it->removed) snapshot.push_back(*it);
  // Runs over copies, so handlers may add or remove listeners; the check skips one that an earlier
  // handler removed.
  for (const auto& l : snapshot) {
    bool stillThere = std::any_of(listeners_.begin(), listeners_.end(),
                                  [&](const Listener& x) { return x.id == l.id && !x.removed; });
    if (stillThere && l.key(key)) return true;
  }
  return false;
}

bool Input::dispatchWheel(const WheelEvent& wheel) {
  std::vector<Listener> snapshot;
  for (auto it = listeners_.rbegin(); it != listeners_.rend(); ++it)
    if (it->wheel && !it->removed) snapshot.push_back(*it);
  for (const auto& l : snapshot) {
    bool stillThere = std::any_of(listeners_.begin(), listeners_.end(),
                                  [&](const Listener& x) { return x.id == l.id && !x.removed; });
    if (stillThere && l.wheel(wheel)) return true;
  }
  return false;
}

void Input::nodeRemoved(Node& node) {
  for (auto& [id, finger] : fingers_) {
    auto f = finger.focus.lock();
    if (f.get() != &node) continue;
    // Cleared before the handler runs, so removing the node again from inside it does not cancel
    // this finger twice.
    finger.focus.reset();
    if (node.onTouch) {
      TouchEvent ev{"cancelled",   id, finger.xStart, finger.yStart, finger.xStart,
                    finger.yStart, 0,  &node};
      auto handler = node.onTouch;
      handler(ev);
    }
  }
}

void Input::reset() {
  // Fingers are forgotten without hearing "cancelled"; listeners stay registered.
  fingers_.clear();
}

}  // namespace engine
