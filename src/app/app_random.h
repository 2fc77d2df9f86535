// Random whole numbers for the app's decoration and timing. Tests may replace the source to
// pin the loading screen's random steps to their bounds.
#pragma once

#include <cstdint>
#include <functional>

namespace loom {

// A whole number from lo to hi inclusive, from the engine's generator unless replaced.
int64_t randomBetween(int64_t lo, int64_t hi);
void setRandomSource(std::function<int64_t(int64_t lo, int64_t hi)> source);

}  // namespace loom
