// The offset a sync tap test stores, from the times recorded for its four beats.
#pragma once

#include <algorithm>
#include <cmath>
#include <span>

namespace loom::syncSetting {

// Whole milliseconds rounded down, forgiving the binary fractions of frame times (a tap three
// frames late is 50 ms late, not 49.999…).
inline int floorMs(double ms) {
  return static_cast<int>(std::floor(ms + 1e-6));
}

// The sum of the deviations (recorded − beat) over the beats given, divided by their count and
// rounded down, so −9 over four beats is −3. A missed beat is recorded at its own time.
inline int syncValueOf(std::span<const double> recorded, std::span<const double> beats) {
  const size_t n = std::min(recorded.size(), beats.size());
  if (n == 0) return 0;
  double sum = 0;
  for (size_t i = 0; i < n; ++i) sum += recorded[i] - beats[i];
  return floorMs(sum / static_cast<double>(n));
}

}  // namespace loom::syncSetting
