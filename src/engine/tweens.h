// Tweens of a node's x, y, xScale, yScale, rotation and alpha. A tween refers to its node
// weakly: when the node is removed the tween ends silently. Cancelling never fires the
// completion; finishing jumps to the end values and fires it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/easing.h"
#include "engine/node.h"

namespace engine {

struct TweenTargets {
  std::optional<double> x, y, xScale, yScale, rotation, alpha;
};

struct TweenParams {
  TweenTargets to;
  double time = 500;  // ms
  double delay = 0;   // ms
  Easing easing = Easing::Linear;
  std::string tag;
  std::function<void()> onComplete;
};

using TweenId = uint64_t;

class Tweens {
 public:
  // Tweens from the node's values at the moment the delay has passed to `params.to`.
  TweenId to(const NodePtr& node, TweenParams params);
  // Sets the node to `params.to` now and tweens back to the values it had.
  TweenId from(const NodePtr& node, TweenParams params);

  void cancel(TweenId id);
  void cancelTag(const std::string& tag);  // every match
  void cancelNode(const Node& node);
  void cancelAll();
  void finish(TweenId id);
  void pauseTag(const std::string& tag);
  void resumeTag(const std::string& tag);

  // Applies every tween at clock `now` (ms). Tweens added during the pass start next pass.
  void update(double now);
  size_t size() const;
  void setClock(double now) { now_ = now; }

 private:
  enum Prop { X, Y, XScale, YScale, Rotation, Alpha, PropCount };
  struct Entry {
    TweenId id;
    NodeRef node;
    TweenParams params;
    double startTime;
    bool started = false;
    bool done = false;
    bool paused = false;
    double pausedAt = 0;
    double from[PropCount] = {};
    std::optional<double> target[PropCount];
  };
  static double& prop(Node& n, int p);
  void apply(Entry& e, double fraction);

  std::vector<Entry> entries_;
  TweenId nextId_ = 1;
  double now_ = 0;
};

}  // namespace engine
