/*
 * Maps linear progress to eased progress with one formula per curve; it keeps no state, and ease()
 * clamps its input first, so overshooting time lands on the end value.
 */
#include "engine/easing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {
namespace {

double outBounce(double t) {
  const double n = 7.5625, d = 2.75;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    t -= 1.5 / d;
    return n * t * t + 0.75;
  }
  if (t < 2.5 / d) {
    t -= 2.25 / d;
    return n * t * t + 0.9375;
  }
  t -= 2.625 / d;
  return n * t * t + 0.984375;
}

}  // namespace

double ease(Easing e, double t) {
  t = std::clamp(t, 0.0, 1.0);
  switch (e) {
    case Easing::Linear:
      return t;
    case Easing::InQuad:
      return t * t;
    case Easing::OutQuad:
      return t * (2 - t);
    case Easing::InOutQuad:
      return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
    case Easing::InCubic:
      return t * t * t;
    case Easing::OutCubic:
      return 1 - std::pow(1 - t, 3);
    case Easing::InOutCubic:
      return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
    case Easing::OutCirc:
      return std::sqrt(1 - (t - 1) * (t - 1));
    case Easing::InCirc:
      return 1 - std::sqrt(1 - t * t);
    case Easing::InExpo:
      // The power alone would give 2^-10 at t = 0, not 0.
      return t == 0 ? 0 : std::pow(2, 10 * t - 10);
    case Easing::OutExpo:
      return t == 1 ? 1 : 1 - std::pow(2, -10 * t);
    case Easing::OutBack: {
      const double c1 = 1.70158, c3 = c1 + 1;
      // Passes 1 before settling: t = 0.5 gives about 1.088.
      return 1 + c3 * std::pow(t - 1, 3) + c1 * std::pow(t - 1, 2);
    }
    case Easing::OutBounce:
      return outBounce(t);
    case Easing::InOutBounce:
      return t < 0.5 ? (1 - outBounce(1 - 2 * t)) / 2 : (1 + outBounce(2 * t - 1)) / 2;
    case Easing::InOutSine:
      return -(std::cos(std::numbers::pi * t) - 1) / 2;
  }
  return t;
}

}  // namespace engine
