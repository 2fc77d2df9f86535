// Input played into a backend at times of the engine clock (ms), for tests and `--inputs`.
// The headless backend hands it to the engine as it is; the window pushes it into SDL's own
// event queue, so it takes the paths a player's keys and clicks take.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

class ScriptedInput {
 public:
  virtual ~ScriptedInput() = default;
  // Delivered at the start of the first frame whose clock is at or after `time`, in the order
  // queued. Positions are in logical units.
  virtual void touch(double time, int64_t id, const std::string& phase, double x, double y) = 0;
  virtual void tap(double time, double x, double y, int64_t id = 1) = 0;  // ended a frame later
  virtual void key(double time, const std::string& keyName, const std::string& phase) = 0;
  virtual void pressKey(double time, const std::string& keyName) = 0;  // up a frame later
  virtual void requestQuit(double time) = 0;
  virtual void wheel(double time, double x, double y, double dy) = 0;
};

}  // namespace engine
