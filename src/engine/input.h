// Routing of touches, taps and keys. Touches go to the top-most node under the finger that has
// a touch handler, then down the stack until one returns true; a node that holds the focus of
// a touch id takes every later event of that finger. Global listeners hear what no node took.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/node.h"

namespace engine {

struct KeyEvent {
  std::string keyName;  // "d", "space", "escape", "f2", "1", "back", ...
  std::string phase;    // "down" or "up"
  // When the device saw it, on the engine clock (ms); absent when the backend cannot tell.
  std::optional<double> stamp{};
};

// Raw input from a backend, in logical screen units.
struct RawTouch {
  int64_t id = 0;
  std::string phase;
  double x = 0, y = 0;
  std::optional<double> stamp{};  // as for KeyEvent
};

// A turn of the mouse wheel over a screen point (logical units): `dy` notches, positive away
// from the player (the list moves down, as when a finger drags it down).
struct WheelEvent {
  double x = 0, y = 0;
  double dy = 0;
};

using KeyHandler = std::function<bool(const KeyEvent&)>;
using WheelHandler = std::function<bool(const WheelEvent&)>;

class Input {
 public:
  explicit Input(Node& root) : root_(root) {}

  void setFocus(Node* node, int64_t touchId);
  Node* focus(int64_t touchId) const;

  using ListenerId = uint64_t;
  ListenerId addKeyListener(KeyHandler handler);
  ListenerId addTouchListener(TouchHandler handler);  // global, after nodes
  ListenerId addWheelListener(WheelHandler handler);
  void removeListener(ListenerId id);
  // Sees every raw touch before it is routed (the focus highlight hides on a touch).
  void setTouchObserver(std::function<void(const RawTouch&)> observer) {
    touchObserver_ = std::move(observer);
  }

  // Delivers a raw touch now. Returns true when something handled it.
  bool dispatchTouch(const RawTouch& touch, double now);
  // Delivers a key to the listeners, newest first, until one handles it.
  bool dispatchKey(const KeyEvent& key);
  // Delivers a wheel turn to the listeners, newest first, until one handles it.
  bool dispatchWheel(const WheelEvent& wheel);
  // Every node under a screen point that takes touches (or taps), top-most first.
  std::vector<NodePtr> hitTest(Point p, bool forTap) const;

  // The removed node loses focus and hears "cancelled".
  void nodeRemoved(Node& node);
  void reset();

  // Finger movement beyond which a release is no longer a tap.
  static constexpr double kTapSlop = 24;

 private:
  struct Finger {
    double xStart, yStart;
    NodeRef focus;
    bool moved = false;
  };
  Node& root_;
  std::function<void(const RawTouch&)> touchObserver_;
  std::map<int64_t, Finger> fingers_;
  struct Listener {
    ListenerId id;
    KeyHandler key;
    TouchHandler touch;
    bool removed = false;
    WheelHandler wheel = nullptr;
  };
  std::vector<Listener> listeners_;
  ListenerId nextId_ = 1;
};

}  // namespace engine
