/*
 * Turns a stereo buffer into one loudness figure. Each channel runs sample by sample through two
 * filters, and the squared outputs are added into one power curve. Averages of that curve over
 * overlapping blocks are then gated twice, the second gate being set from the mean that the first
 * one leaves.
 */
#include "loudness.h"

#include <cmath>
#include <vector>

#include "biquad.h"

namespace musicgen {
namespace {

// The two stages of the K-weighting: a head-shaped shelf and a low cut near 38 Hz.
Biquad shelf() {
  const double g = 4.0, q = 0.7071752369554196, fc = 1681.974450955533;
  const double a = std::pow(10.0, g / 40.0), w = 2 * M_PI * fc / kSampleRate;
  const double alpha = std::sin(w) / (2 * q), c = std::cos(w), sa = 2 * std::sqrt(a) * alpha;
  const double a0 = (a + 1) - (a - 1) * c + sa;
  return {a * ((a + 1) + (a - 1) * c + sa) / a0, -2 * a * ((a - 1) + (a + 1) * c) / a0,
          a * ((a + 1) + (a - 1) * c - sa) / a0, 2 * ((a - 1) - (a + 1) * c) / a0,
          ((a + 1) - (a - 1) * c - sa) / a0};
}

Biquad lowCut() {
  const double q = 0.5003270373238773, fc = 38.13547087602444;
  const double w = 2 * M_PI * fc / kSampleRate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
  const double a0 = 1 + alpha;
  return {1 / a0, -2 / a0, 1 / a0, -2 * c / a0, (1 - alpha) / a0};
}

}  // namespace

double integratedLoudness(const Stereo& audio) {
  const size_t n = audio.frames();
  std::vector<double> power(n, 0.0);
  for (const auto* ch : {&audio.left, &audio.right}) {
    // A biquad remembers earlier samples, so each channel starts with filters of its own.
    Biquad s = shelf(), h = lowCut();
    for (size_t i = 0; i < n; ++i) {
      double y = h.step(s.step((*ch)[i]));
      power[i] += y * y;
    }
  }
  // 400 ms blocks overlapping by 75 %, gated at -70 LUFS and then 10 LU below their mean.
  const size_t block = size_t(0.4 * kSampleRate), hop = block / 4;
  std::vector<double> blocks;
  for (size_t at = 0; at + block <= n; at += hop) {
    double sum = 0;
    for (size_t i = at; i < at + block; ++i) sum += power[i];
    blocks.push_back(sum / block);
  }
  // The floor keeps the logarithm finite: zero power reads -0.691 - 200 = -200.691.
  auto lufs = [](double p) { return -0.691 + 10 * std::log10(std::max(p, 1e-20)); };
  auto gatedMean = [&](double gate) {
    double sum = 0;
    size_t count = 0;
    for (double b : blocks)
      if (lufs(b) > gate) sum += b, ++count;
    return count ? sum / count : 0.0;
  };
  // If no block passes -70, the first mean is 0 and this gate drops to -210.691, so steady sound
  // at -80 still reads about -80.
  double relative = lufs(gatedMean(-70.0)) - 10.0;
  return lufs(gatedMean(relative));
}

}  // namespace musicgen
