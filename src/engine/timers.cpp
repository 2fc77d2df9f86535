/*
 * Runs delayed and per-frame callbacks from a clock value passed in by the caller. Cancelling or
 * removing only marks an entry; the marked ones are erased at the end of the next pass, so
 * callbacks can cancel, remove or add entries while a pass is running. Timers are looked up again
 * by id before each firing, and listeners by index, because an added entry can move the vector's
 * storage.
 */
#include "engine/timers.h"

#include <algorithm>
#include <numeric>

namespace engine {

TimerId Timers::performWithDelay(double delay, std::function<void(const TimerEvent&)> fn,
                                 int iterations, TimerOptions options) {
  Entry e;
  e.id = nextId_++;
  e.due = now_ + std::max(0.0, delay);
  e.delay = std::max(0.0, delay);
  e.remaining = iterations;
  e.fn = std::move(fn);
  // Read before the options are moved away. It tells a timer that never had an owner from one
  // whose owner has gone since, as both would lock to null.
  e.hasOwner = !options.owner.expired();
  e.options = std::move(options);
  entries_.push_back(std::move(e));
  return entries_.back().id;
}

TimerId Timers::performWithDelay(double delay, std::function<void()> fn, int iterations,
                                 TimerOptions options) {
  return performWithDelay(
      delay, [f = std::move(fn)](const TimerEvent&) { f(); }, iterations, std::move(options));
}

void Timers::cancel(TimerId id) {
  for (auto& e : entries_)
    if (e.id == id) e.cancelled = true;
}

void Timers::cancelAll() {
  for (auto& e : entries_)
    if (e.options.life == TimerLife::Scene) e.cancelled = true;
}

void Timers::cancelEverything() {
  for (auto& e : entries_) e.cancelled = true;
}

void Timers::pause(TimerId id) {
  for (auto& e : entries_)
    if (e.id == id && !e.paused && !e.cancelled) {
      e.paused = true;
      // Keeps the time left, not the due time: due at 500 and paused at 300 leaves 200, so
      // resuming at 1000 makes it due at 1200.
      e.pausedLeft = std::max(0.0, e.due - now_);
    }
}

void Timers::resume(TimerId id) {
  for (auto& e : entries_)
    if (e.id == id && e.paused) {
      e.paused = false;
      e.due = now_ + e.pausedLeft;
    }
}

// A paused timer still counts as active. During its last firing a timer no longer does, since
// update() marks it first.
bool Timers::isActive(TimerId id) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [id](const Entry& e) { return e.id == id && !e.cancelled; });
}

void Timers::update(double now) {
  now_ = now;
  // Order of this pass: due time, then creation. Only timers that exist now take part.
  std::vector<size_t> order;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (!e.cancelled && !e.paused && e.due <= now) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [this](size_t a, size_t b) { return entries_[a].due < entries_[b].due; });
  std::vector<TimerId> ids;
  ids.reserve(order.size());
  for (size_t i : order) ids.push_back(entries_[i].id);

  for (TimerId id : ids) {
    auto it =
        std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
    // An earlier callback of this pass may have cancelled or paused this timer.
    if (it == entries_.end() || it->cancelled || it->paused) continue;
    if (it->hasOwner) {
      auto owner = it->options.owner.lock();
      if (!owner || owner->dead) {
        it->cancelled = true;
        continue;
      }
    }
    it->count += 1;
    TimerEvent ev{it->id, it->count, now};
    // A `remaining` of 0 or less is never last; with 3, the third firing is.
    bool last = it->remaining > 0 && it->count >= it->remaining;
    if (last) {
      it->cancelled = true;
    } else {
      it->due += it->delay > 0 ? it->delay : 1e-9;
      // Firings missed in a long gap are dropped, not made up. With delay 100 and due 100, a pass
      // at 130 sets 200, but a pass at 350 finds 200 already past and sets 450.
      if (it->due <= now) it->due = now + std::max(it->delay, 1e-9);
    }
    auto fn = last ? std::move(it->fn) : it->fn;  // the callback may add timers (reallocation)
    if (fn) fn(ev);
  }
  std::erase_if(entries_, [](const Entry& e) { return e.cancelled; });
}

size_t Timers::size() const {
  return static_cast<size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.cancelled; }));
}

FrameListeners::Id FrameListeners::add(std::function<void(double)> fn) {
  entries_.push_back({nextId_++, std::move(fn)});
  return entries_.back().id;
}

void FrameListeners::remove(Id id) {
  for (auto& e : entries_)
    if (e.id == id) e.removed = true;
}

void FrameListeners::removeAll() {
  for (auto& e : entries_) e.removed = true;
}

void FrameListeners::run(double now) {
  const size_t count = entries_.size();
  // Listeners added by a callback land beyond `count` and wait for the next run.
  for (size_t i = 0; i < count && i < entries_.size(); ++i) {
    if (entries_[i].removed) continue;
    auto fn = entries_[i].fn;  // copy: the listener may remove itself or add others
    fn(now);
  }
  std::erase_if(entries_, [](const Entry& e) { return e.removed; });
}

size_t FrameListeners::size() const {
  return static_cast<size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.removed; }));
}

}  // namespace engine
