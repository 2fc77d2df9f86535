/*
 * Turns raw 64-bit draws into fractions and those into whole numbers in a range, and splits the
 * current time into local calendar fields.
 */
#include "engine/platform.h"

namespace engine {

double Random::unit() {
  // 53 random bits, independent of the standard library's distribution details.
  return static_cast<double>(gen_() >> 11) * (1.0 / 9007199254740992.0);
}

int64_t Random::between(int64_t m, int64_t n) {
  if (n < m) std::swap(m, n);
  // For 3..7 the span is 5, and a unit() of 0.5 gives 3 + 2 = 5.
  uint64_t span = static_cast<uint64_t>(n - m) + 1;
  return m + static_cast<int64_t>(static_cast<uint64_t>(unit() * static_cast<double>(span)));
}

int64_t Random::upTo(int64_t n) {
  return between(1, n);
}

CalendarTime calendarNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1,          tm.tm_mday, tm.tm_hour, tm.tm_min,
          tm.tm_sec,         static_cast<int64_t>(t)};
}

}  // namespace engine
