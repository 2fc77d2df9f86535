// The chart record as JSON, for inspecting what the reader made of a chart.
#pragma once

#include <nlohmann/json.hpp>

#include "play/bms_reader.h"

namespace chart_tool {

// {"bpm", "trackPlayTiming" (or null), "totalNote", "lanes": {"1".."8": {"note": [ms...],
// "hold": [[ms, "HOLD_START"], ...]}}, "event": [ms...]}
nlohmann::ordered_json toJson(const loom::bmsReader::Chart& chart);

}  // namespace chart_tool
