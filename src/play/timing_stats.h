// What a play's timing says: how early or late the presses came, how widely they spread, how
// each lane went, and whether the mean suggests the sync setting is off.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "play/replay_run.h"

namespace loom {

inline constexpr int kTimingBins = 25;
// A mean this far from zero over this many presses is a sync offset, not a bad day.
inline constexpr double kSyncHintMinMs = 8;
inline constexpr int kSyncHintMinPresses = 20;

struct LaneAccuracy {
  int judged = 0;
  int rate = 0;  // hundredths of a percent, as the play's rate
};

struct TimingStats {
  int presses = 0;  // short notes judged by a press
  int early = 0, late = 0;
  double meanMs = 0;    // press minus note: positive is late
  double spreadMs = 0;  // standard deviation
  double rangeMs = 0;   // the histogram spans −range..+range (the judge mode's YELLOW window)
  std::array<int, kTimingBins> histogram{};
  std::array<LaneAccuracy, PLAY_LANES + 1> lanes{};  // index = play lane; 0 unused
  std::optional<int> syncHint;  // the change to the sync setting the mean suggests, in ms
};

TimingStats analyseTiming(const replay::RunResult& run, int judgeMode);

// "you press about 12 ms late: sync +12?"
std::string syncHintText(int hintMs);

}  // namespace loom
