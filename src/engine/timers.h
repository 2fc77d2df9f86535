// Timers on the engine clock. A scene change cancels every timer of `TimerLife::Scene`;
// `TimerLife::App` timers (notifications, touch-effect bursts) are spared and only end by
// themselves, by cancel(), or when their owner node is removed.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/node.h"

namespace engine {

enum class TimerLife { Scene, App };

struct TimerEvent {
  uint64_t id = 0;
  int count = 0;  // 1 on the first firing
  double time = 0;
};

using TimerId = uint64_t;

struct TimerOptions {
  TimerLife life = TimerLife::Scene;
  NodeRef owner;  // when set and gone, the timer ends silently
};

class Timers {
 public:
  // Fires `fn` after `delay` ms, `iterations` times (0 or negative: forever), `delay` apart.
  TimerId performWithDelay(double delay, std::function<void(const TimerEvent&)> fn,
                           int iterations = 1, TimerOptions options = {});
  TimerId performWithDelay(double delay, std::function<void()> fn, int iterations = 1,
                           TimerOptions options = {});
  void cancel(TimerId id);
  // Cancels every Scene timer; App timers survive.
  void cancelAll();
  // Cancels everything, App timers too (shutdown).
  void cancelEverything();
  void pause(TimerId id);
  void resume(TimerId id);
  bool isActive(TimerId id) const;

  // Fires every due timer in due order (ties in creation order), each at most once per pass.
  // Timers created during the pass wait for the next one.
  void update(double now);
  void setClock(double now) { now_ = now; }
  size_t size() const;

 private:
  struct Entry {
    TimerId id;
    double due;
    double delay;
    int remaining;  // <= 0 forever
    int count = 0;
    std::function<void(const TimerEvent&)> fn;
    TimerOptions options;
    bool hasOwner = false;
    bool cancelled = false;
    bool paused = false;
    double pausedLeft = 0;
  };
  std::vector<Entry> entries_;
  TimerId nextId_ = 1;
  double now_ = 0;
};

// Per-frame callbacks, run in registration order. Adding or removing during the pass is safe:
// the pass visits only listeners that existed when it began and skips removed ones.
class FrameListeners {
 public:
  using Id = uint64_t;
  Id add(std::function<void(double now)> fn);
  void remove(Id id);
  void removeAll();
  void run(double now);
  size_t size() const;

 private:
  struct Entry {
    Id id;
    std::function<void(double)> fn;
    bool removed = false;
  };
  std::vector<Entry> entries_;
  Id nextId_ = 1;
};

}  // namespace engine
