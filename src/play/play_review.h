// What the last play leaves for the result screen besides playData: its timing analysis.
#pragma once

#include <optional>

#include "play/replay.h"
#include "play/timing_stats.h"

namespace loom {

void setLastPlayTiming(std::optional<TimingStats> timing);
const std::optional<TimingStats>& lastPlayTiming();

// The last play's replay, for watching it from its result; none after a watch or a play the
// game's autoplay had a hand in.
void setLastPlayReplay(std::optional<replay::Replay> r);
const std::optional<replay::Replay>& lastPlayReplay();

}  // namespace loom
