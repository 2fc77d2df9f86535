// Deterministic random numbers: every piece of content is a pure function of its seed.
#pragma once

#include <cstdint>

namespace musicgen {

struct Rng {
  uint64_t state;
  explicit Rng(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1).
  double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
  double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
  // Uniform integer in [0, n).
  int below(int n) { return n <= 0 ? 0 : int(next() % uint64_t(n)); }
  bool chance(double p) { return uniform() < p; }
  // White noise sample in [-1, 1).
  float noise() { return float(uniform() * 2.0 - 1.0); }
};

}  // namespace musicgen
