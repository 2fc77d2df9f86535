/*
 * Lays bars end to end in one pass, carrying tempo, step count and milliseconds forward, so each
 * bar stores its own start. Later queries work from those stored starts and do not rescan the
 * tempo changes.
 */
#include "tempo_map.h"

#include <cmath>
#include <stdexcept>

namespace musicgen {

TempoMap TempoMap::build(double headerBpm, int barCount, const std::vector<TempoChange>& changes,
                         const std::vector<double>& factors) {
  TempoMap map;
  map.headerBpm = headerBpm;
  double bpm = headerBpm, ms = 0;
  int step = 0;
  for (int b = 0; b < barCount; ++b) {
    Bar bar;
    for (const auto& c : changes) {
      if (c.bar != b) continue;
      if (c.channel == 3 && (c.bpm != std::floor(c.bpm) || c.bpm < 1 || c.bpm > 255))
        throw std::runtime_error("a tempo change on channel 03 needs a whole tempo below 256");
      // The last entry for a bar sets its tempo, but each channel 8 entry is still recorded.
      bpm = c.bpm;
      bar.tempoChannel = c.channel;
      if (c.channel == 8) map.extended.push_back(c.bpm);
    }
    bar.factor = b < int(factors.size()) ? factors[b] : 1.0;
    double steps = bar.factor * 16.0;
    // A factor of 0.75 gives 12 steps; 0.7 gives 11.2 and throws.
    if (steps != std::floor(steps) || steps < 1)
      throw std::runtime_error("a bar length must be a whole number of sixteenths");
    bar.steps = int(steps);
    bar.bpm = bpm;
    bar.firstStep = step;
    bar.startMs = ms;
    step += bar.steps;
    ms += bar.durationMs();
    map.bars.push_back(bar);
  }
  return map;
}

int TempoMap::totalSteps() const {
  return bars.empty() ? 0 : bars.back().firstStep + bars.back().steps;
}

int TempoMap::barOfStep(int step) const {
  int lo = 0, hi = int(bars.size()) - 1;
  while (lo < hi) {
    // Rounding up lets lo = mid make progress when two bars are left; rounding down would loop for
    // ever.
    int mid = (lo + hi + 1) / 2;
    if (bars[mid].firstStep <= step)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

double TempoMap::msAt(int step) const {
  // Past the end, time runs on at the last bar's tempo, which needs at least one bar.
  if (step >= totalSteps()) return endMs() + (step - totalSteps()) * bars.back().stepMs();
  const Bar& b = bars[barOfStep(step)];
  return b.startMs + (step - b.firstStep) * b.stepMs();
}

double TempoMap::endMs() const {
  return bars.empty() ? 0 : bars.back().startMs + bars.back().durationMs();
}

}  // namespace musicgen
