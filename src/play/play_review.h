// What the last play leaves for the result screen besides playData: its timing analysis.
#pragma once

#include <optional>

#include "play/timing_stats.h"

namespace loom {

void setLastPlayTiming(std::optional<TimingStats> timing);
const std::optional<TimingStats>& lastPlayTiming();

}  // namespace loom
