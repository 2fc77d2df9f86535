// Bars on a sixteenth-note grid with their tempo and length factor: the one time line that both
// the audio and the chart are written against.
#pragma once

#include <vector>

namespace musicgen {

struct Bar {
  int firstStep = 0;
  int steps = 16;  // sixteenths in this bar (16 x length factor)
  double bpm = 120;
  double factor = 1.0;   // 1 = four beats
  int tempoChannel = 0;  // 0 none, 3 = tempo change, 8 = extended tempo change
  double startMs = 0;
  double stepMs() const { return 15000.0 / bpm; }
  double durationMs() const { return steps * stepMs(); }
};

struct TempoChange {
  int bar = 0;
  double bpm = 120;
  int channel = 3;
};

struct TempoMap {
  double headerBpm = 120;
  std::vector<Bar> bars;
  std::vector<double> extended;  // extended tempo definitions, in the order the chart uses them

  // `factors[i]` is the length factor of bar i (missing = 1).
  static TempoMap build(double headerBpm, int barCount, const std::vector<TempoChange>& changes,
                        const std::vector<double>& factors);
  int totalSteps() const;
  int barOfStep(int step) const;
  double msAt(int step) const;  // start of the step, ms from bar 0
  double endMs() const;
};

}  // namespace musicgen
