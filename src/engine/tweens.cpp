/*
 * Moves node properties from a start value to a target as the clock advances. An entry takes its
 * start values on the first pass after its delay, then each pass turns elapsed time into a
 * fraction, eases it and writes the targeted properties. Ended entries are only marked done and
 * are erased at the end of update(), so completion callbacks may add or cancel tweens. Where two
 * tweens drive the same property, the one added later writes last.
 */
#include "engine/tweens.h"

#include <algorithm>

namespace engine {

double& Tweens::prop(Node& n, int p) {
  switch (p) {
    case X:
      return n.x;
    case Y:
      return n.y;
    case XScale:
      return n.xScale;
    case YScale:
      return n.yScale;
    case Rotation:
      return n.rotation;
    default:
      return n.alpha;
  }
}

TweenId Tweens::to(const NodePtr& node, TweenParams params) {
  // Ids start at 1, so 0 means no tween was made.
  if (!node || node->dead) return 0;
  Entry e;
  e.id = nextId_++;
  e.node = node;
  e.params = std::move(params);
  e.startTime = now_;
  const TweenTargets& t = e.params.to;
  e.target[X] = t.x;
  e.target[Y] = t.y;
  e.target[XScale] = t.xScale;
  e.target[YScale] = t.yScale;
  e.target[Rotation] = t.rotation;
  e.target[Alpha] = t.alpha;
  entries_.push_back(std::move(e));
  return entries_.back().id;
}

TweenId Tweens::from(const NodePtr& node, TweenParams params) {
  if (!node || node->dead) return 0;
  TweenTargets back;
  const TweenTargets& f = params.to;
  // The old value is saved before it is overwritten: with x at 100 and a given x of 20, the node
  // jumps to 20 and tweens back to 100. Properties not given stay untouched.
  if (f.x) back.x = node->x, node->x = *f.x;
  if (f.y) back.y = node->y, node->y = *f.y;
  if (f.xScale) back.xScale = node->xScale, node->xScale = *f.xScale;
  if (f.yScale) back.yScale = node->yScale, node->yScale = *f.yScale;
  if (f.rotation) back.rotation = node->rotation, node->rotation = *f.rotation;
  if (f.alpha) back.alpha = node->alpha, node->alpha = *f.alpha;
  params.to = back;
  return to(node, std::move(params));
}

void Tweens::apply(Entry& e, double fraction) {
  auto node = e.node.lock();
  if (!node || node->dead) {
    e.done = true;
    return;
  }
  double k = ease(e.params.easing, fraction);
  // Ends on the target whatever the easing curve returns for 1.
  if (fraction >= 1) k = 1;
  for (int p = 0; p < PropCount; ++p)
    if (e.target[p]) prop(*node, p) = e.from[p] + (*e.target[p] - e.from[p]) * k;
}

void Tweens::update(double now) {
  now_ = now;
  // Fixes the range up front, so tweens added by a completion callback are left for the next pass.
  const size_t count = entries_.size();
  for (size_t i = 0; i < count; ++i) {
    if (i >= entries_.size()) break;
    Entry* e = &entries_[i];
    if (e->done || e->paused) continue;
    auto node = e->node.lock();
    if (!node || node->dead) {
      e->done = true;
      continue;
    }
    // Started at 1000 with delay 200 and time 500, a pass at 1450 has 250 elapsed, a fraction of
    // 0.5. A negative value means the delay is still running.
    double elapsed = now - e->startTime - e->params.delay;
    if (elapsed < 0) continue;
    if (!e->started) {
      e->started = true;
      for (int p = 0; p < PropCount; ++p) e->from[p] = prop(*node, p);
    }
    double fraction = e->params.time > 0 ? elapsed / e->params.time : 1;
    apply(*e, std::min(1.0, fraction));
    if (fraction >= 1 && !e->done) {
      // Marked before the callback runs, so a finish() on this id from inside it does nothing.
      e->done = true;
      auto cb = std::move(e->params.onComplete);
      if (cb) cb();  // may add tweens (entries_ may reallocate: e is not used after this)
    }
  }
  std::erase_if(entries_, [](const Entry& x) { return x.done; });
}

void Tweens::cancel(TweenId id) {
  for (auto& e : entries_)
    if (e.id == id) e.done = true;
}

void Tweens::cancelTag(const std::string& tag) {
  for (auto& e : entries_)
    if (e.params.tag == tag) e.done = true;
}

void Tweens::cancelNode(const Node& node) {
  for (auto& e : entries_) {
    auto n = e.node.lock();
    // Also ends tweens whose node no longer exists.
    if (!n || n.get() == &node) e.done = true;
  }
}

void Tweens::cancelAll() {
  for (auto& e : entries_) e.done = true;
}

void Tweens::finish(TweenId id) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    if (e.id != id || e.done) continue;
    auto node = e.node.lock();
    if (!e.started && node) {
      e.started = true;
      for (int p = 0; p < PropCount; ++p) e.from[p] = prop(*node, p);
    }
    apply(e, 1);
    e.done = true;
    auto cb = std::move(e.params.onComplete);
    // The callback is skipped when the node has gone. It may add tweens and move the storage under
    // `e`, so the method returns straight after it.
    if (cb && node && !node->dead) cb();
    return;
  }
}

void Tweens::pauseTag(const std::string& tag) {
  for (auto& e : entries_)
    if (e.params.tag == tag && !e.paused) e.paused = true, e.pausedAt = now_;
}

void Tweens::resumeTag(const std::string& tag) {
  for (auto& e : entries_)
    if (e.params.tag == tag && e.paused) {
      e.paused = false;
      // Shifts the start by the length of the pause: started at 1000, paused at 1300 and resumed
      // at 1800, it now starts at 1500 and has 300 elapsed, as before.
      e.startTime += now_ - e.pausedAt;
    }
}

size_t Tweens::size() const {
  return static_cast<size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.done; }));
}

}  // namespace engine
