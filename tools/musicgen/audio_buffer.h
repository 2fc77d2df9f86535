// A stereo float buffer at the generator's one sample rate.
#pragma once

#include <cstddef>
#include <vector>

namespace musicgen {

inline constexpr int kSampleRate = 44100;

struct Stereo {
  std::vector<float> left;
  std::vector<float> right;

  explicit Stereo(size_t frames = 0) : left(frames, 0.0f), right(frames, 0.0f) {}
  size_t frames() const { return left.size(); }
  void resize(size_t frames) {
    left.resize(frames, 0.0f);
    right.resize(frames, 0.0f);
  }
  // Adds a mono sample with an equal-power pan (-1 left .. +1 right); out-of-range frames drop.
  void add(size_t frame, float value, float gainLeft, float gainRight) {
    if (frame >= left.size()) return;
    left[frame] += value * gainLeft;
    right[frame] += value * gainRight;
  }
};

struct Level {
  double peak = 0;      // largest absolute sample
  double rmsDb = -200;  // RMS of both channels, dBFS
};

Level measure(const Stereo& audio);

}  // namespace musicgen
