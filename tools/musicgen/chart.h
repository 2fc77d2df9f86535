// A chart as the generator builds it: notes on play lanes at steps of the tempo map.
#pragma once

#include <string>
#include <vector>

#include "tempo_map.h"

namespace musicgen {

struct ChartNote {
  int lane = 1;  // play lane 1..7
  int step = 0;
  int endStep = -1;  // -1: short note; otherwise a long note ending here
};

struct GatePair {
  int startStep, endStep;
};

struct Chart {
  const TempoMap* map = nullptr;
  std::string title, artist;
  int level = 1;
  int musicStartStep = 0;  // the "0A" unit
  std::vector<ChartNote> notes;
  std::vector<GatePair> gates;  // alternately opening and closing
  std::vector<int> events;      // "99" markers
};

// BMS text in the subset the game reads.
std::string writeBms(const Chart& chart);

// One line per playable note: lane, kind (S, HS, HE) and the ms at which its sound begins
// (for HE: where the held sound is released), on the chart's clock.
std::string writeOnsets(const Chart& chart);

}  // namespace musicgen
