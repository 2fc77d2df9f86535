// The offset a sync tap test stores, from the times recorded for its four beats.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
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

// How far either side of beat `i` a tap still belongs to it: half the gap to each neighbour,
// so the windows of beats never overlap, and never more than `cap`.
inline double beatWindow(std::span<const double> beats, size_t i, double cap) {
  double w = cap;
  if (i > 0) w = std::min(w, (beats[i] - beats[i - 1]) / 2);
  if (i + 1 < beats.size()) w = std::min(w, (beats[i + 1] - beats[i]) / 2);
  return w;
}

// The beat (index into `beats`) a tap at `t` belongs to: the nearest beat from `firstOpen` on,
// when the tap lies inside its window. A tap nearest to a beat already recorded or passed
// belongs to none, so a bounce after a tap is never taken for the next beat.
inline std::optional<size_t> beatOfTap(std::span<const double> beats, size_t firstOpen, double t,
                                       double cap) {
  for (size_t i = firstOpen > 0 ? firstOpen - 1 : 0; i < beats.size(); ++i) {
    const double w = beatWindow(beats, i, cap);
    if (t < beats[i] - w) return std::nullopt;
    if (t < beats[i] + w) {
      if (i < firstOpen) return std::nullopt;
      return i;
    }
  }
  return std::nullopt;
}

}  // namespace loom::syncSetting
