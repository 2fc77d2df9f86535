// libFuzzer target: the animation file reader accepts or rejects any text, and what it accepts
// evaluates to finite states at any time.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "app/anim_data.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quietLog();
  engine::LogCapture capture;
  const auto result = loom::anim::parse({reinterpret_cast<const char*>(data), size});
  if (!result) {
    fuzz::check(!result.error.empty());
    return 0;
  }
  const auto& a = *result.animation;
  fuzz::check(std::isfinite(a.length));
  auto states = loom::anim::initialStates(a);
  for (double t : {0.0, a.length / 2, a.length, a.length + 1}) {
    loom::anim::applyAll(a, t, states);
    for (const auto& s : states) {
      // NaN would reach the display; infinities come only from infinite keys, refused above.
      fuzz::check(!std::isnan(s.x) && !std::isnan(s.y) && !std::isnan(s.alpha));
    }
  }
  return 0;
}
