// Facts about where the game runs, the seedable random generator, and calendar time.
#pragma once

#include <cstdint>
#include <ctime>
#include <random>
#include <string>

namespace engine {

struct PlatformInfo {
  std::string name = "linux";  // "linux", "win32", "macos", "android", "ios"
  bool isSimulator = false;    // the development simulator (a developer flag turns it on)
  bool canExit = true;         // a page in a browser cannot end itself; an app can
  bool isDesktop() const { return name == "linux" || name == "win32" || name == "macos"; }
};

// The one random generator; tests fix its seed.
class Random {
 public:
  explicit Random(uint64_t seed = 1) : gen_(seed) {}
  void seed(uint64_t s) { gen_.seed(s); }
  double unit();                          // [0, 1)
  int64_t upTo(int64_t n);                // 1..n
  int64_t between(int64_t m, int64_t n);  // m..n inclusive

 private:
  std::mt19937_64 gen_;
};

struct CalendarTime {
  int year, month, day, hour, minute, second;
  int64_t epochSeconds;
};
CalendarTime calendarNow();

}  // namespace engine
