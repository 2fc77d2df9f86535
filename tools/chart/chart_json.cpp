/*
 * Copies a parsed chart into a JSON tree, keeping only timings for notes and events, and timing
 * plus type name for holds.
 */
#include "chart_json.h"

#include <string>

namespace chart_tool {

nlohmann::ordered_json toJson(const loom::bmsReader::Chart& chart) {
  using nlohmann::ordered_json;
  // The ordered type keeps keys in insertion order, so the output layout follows the assignments
  // below.
  ordered_json out;
  out["bpm"] = chart.bpm;
  out["trackPlayTiming"] =
      chart.trackPlayTiming ? ordered_json(*chart.trackPlayTiming) : ordered_json(nullptr);
  out["totalNote"] = chart.totalNote;
  ordered_json lanes = ordered_json::object();
  // Lanes count from 1, and an empty lane still gets both arrays.
  for (int lane = 1; lane <= loom::bmsReader::LANE_COUNT; ++lane) {
    ordered_json notes = ordered_json::array();
    for (const auto& n : chart.lane(lane).note) notes.push_back(n.timing);
    ordered_json holds = ordered_json::array();
    for (const auto& h : chart.lane(lane).hold) {
      // Becomes a two-element array; the braces below make an object because each pair starts with
      // a string key.
      holds.push_back({h.timing, std::string(loom::bmsReader::noteTypeName(h.noteType))});
    }
    lanes[std::to_string(lane)] = {{"note", std::move(notes)}, {"hold", std::move(holds)}};
  }
  out["lanes"] = std::move(lanes);
  ordered_json events = ordered_json::array();
  for (const auto& e : chart.event) events.push_back(e.timing);
  out["event"] = std::move(events);
  return out;
}

}  // namespace chart_tool
