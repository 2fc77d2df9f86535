/*
 * Builds a song and its chart from one JSON spec: compose supplies the tempo map and backing, then
 * the script's notes, ticks, gates and markers are added by bar and step. Each note goes into both
 * the chart and the event list at the same step, which keeps sound and chart together. Positions
 * outside the song and unknown lanes throw instead of being skipped.
 */
#include "scripted.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace musicgen {

Scripted loadScripted(const std::string& specPath) {
  std::ifstream in(specPath);
  if (!in) throw std::runtime_error("cannot read " + specPath);
  nlohmann::json script = nlohmann::json::parse(in).at("script");
  Scripted out;
  out.song = compose(loadRecipe(specPath));
  Song& song = out.song;
  // Only the events go; the tempo map stays, since scripted positions are resolved against it.
  if (!script.value("accompaniment", true)) song.events.clear();
  const TempoMap& map = song.map;
  // Reads a bar and a step, both counted from 0, beginning at index at. With 16-step bars, bar 2
  // step 4 is step 36.
  auto stepOf = [&](const nlohmann::json& pair, size_t at) {
    int bar = pair.at(at).get<int>(), step = pair.at(at + 1).get<int>();
    if (bar < 0 || bar >= int(map.bars.size()) || step < 0 || step >= map.bars[size_t(bar)].steps)
      throw std::runtime_error("scripted position outside the song: bar " + std::to_string(bar));
    return map.bars[size_t(bar)].firstStep + step;
  };
  // Cue pitches: a pentatonic ladder from the far-left lane upwards, the streams above it.
  const int ladder[8] = {0, 19, 24, 28, 31, 33, 36, 0};
  out.chart.map = &song.map;
  for (const auto& n : script.at("notes")) {
    int step = stepOf(n, 0), lane = n.at(2).get<int>(), len = n.size() > 3 ? n.at(3).get<int>() : 0;
    if (lane < 1 || lane > 7) throw std::runtime_error("scripted note on a lane outside 1..7");
    // A note with a length stores its end step, any other -1: step 36 with length 4 ends at 40.
    out.chart.notes.push_back({lane, step, len > 0 ? step + len : -1});
    if (lane == 7)
      song.events.push_back({Inst::Gate, step, 4, 60, 0.9f});
    else
      song.events.push_back(
          {Inst::Cue, step, len > 0 ? len : 2, song.recipe.root + ladder[lane], 0.9f});
    if (script.value("kickUnderNotes", false))
      song.events.push_back({Inst::Kick, step, 2, 60, 1.0f});
  }
  for (const auto& t : script.value("ticks", nlohmann::json::array()))
    song.events.push_back({Inst::Hat, stepOf(t, 0), 1, 60, 0.9f});
  for (const auto& g : script.value("gates", nlohmann::json::array()))
    out.chart.gates.push_back({stepOf(g, 0), stepOf(g, 2)});
  for (const auto& m : script.value("markers", nlohmann::json::array()))
    out.chart.events.push_back(stepOf(m, 0));
  std::sort(out.chart.events.begin(), out.chart.events.end());
  // Scripted events were appended after the composed ones; a stable sort keeps that order among
  // events on the same step.
  std::stable_sort(song.events.begin(), song.events.end(),
                   [](const Event& a, const Event& b) { return a.step < b.step; });
  std::sort(out.chart.notes.begin(), out.chart.notes.end(),
            [](const ChartNote& a, const ChartNote& b) { return a.step < b.step; });
  return out;
}

}  // namespace musicgen
