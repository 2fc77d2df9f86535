// Easing curves: f(0) = 0, f(1) = 1.
#pragma once

namespace engine {

enum class Easing {
  Linear,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  OutCirc,
  InCirc,
  InExpo,
  OutExpo,
  OutBack,
  OutBounce,
  InOutBounce,
  InOutSine,
};

double ease(Easing easing, double t);

}  // namespace engine
