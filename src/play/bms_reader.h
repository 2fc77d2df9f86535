// Reads a chart in the game's BMS subset into timed note lists for the eight play lanes.
// Times are milliseconds from the start of measure 0, which is the zero of the play clock.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/files.h"

namespace loom::bmsReader {

// Play lanes: 1-4 main, 5-6 stream, 7 gate, 8 gate markers (never played).
inline constexpr int LANE_COUNT = 8;
inline constexpr int GATE_LANE = 7;
inline constexpr int GATE_MARKER_LANE = 8;

enum class NoteType { SHORT, HOLD_START, HOLD_END };
// "SHORT", "HOLD_START", "HOLD_END".
std::string_view noteTypeName(NoteType type);

struct Note {
  double timing = 0;
  NoteType noteType = NoteType::SHORT;
  std::optional<bool> warned;  // only on a HOLD_START of the gate-marker lane
};

struct LaneNotes {
  std::vector<Note> note;  // short notes, in time order
  std::vector<Note> hold;  // long-note end points, start/end in turn, in time order
};

struct Chart {
  std::array<LaneNotes, LANE_COUNT> lanes;  // lanes[0] is play lane 1
  std::vector<Note> event;                  // event markers, in time order
  double bpm = 0;                           // header tempo
  std::optional<double> trackPlayTiming;    // music start, already moved by the sync offset
  int totalNote = 0;                        // never counted into

  LaneNotes& lane(int playLane) { return lanes.at(playLane - 1); }
  const LaneNotes& lane(int playLane) const { return lanes.at(playLane - 1); }
};

// Entry k is the play lane (1..6) of chart column k; a permutation of 1..6.
using LaneIndex = std::array<int, 6>;
inline constexpr LaneIndex IDENTITY_LANES{1, 2, 3, 4, 5, 6};
inline constexpr LaneIndex MIRROR_LANES{4, 3, 2, 1, 6, 5};
bool isValidLaneIndex(const LaneIndex& laneIndex);
// A channel's column character -> its chart column 0..5 (an index into LaneIndex), 6 for the
// gate lane, 7 for the gate markers; -1 for any other column.
int columnOf(char c);

// A uniform random integer in [lo, hi], from the platform's seedable generator.
using RandomInt = std::function<int(int lo, int hi)>;
// The play's permutation: identity, mirrored when `mirror`, then shuffled when `random`
// (each position from the last down to the second swaps with a random one at or before it).
LaneIndex makeLaneIndex(bool mirror, bool random, const RandomInt& randomInt);

// Source of the "sync" setting (integer milliseconds), read once at the start of every read.
using SyncSource = std::function<double()>;

// Reads chart text with a sync offset already known. No record (and one log line) when the
// chart is outside what the game can play: no usable tempo, a bad measure length, absurd length.
std::optional<Chart> parseText(std::string_view text, const LaneIndex& laneIndex, double syncMs);

// Reads the chart file at `path`; logs the sync value first, "File not exists: " + path when
// the file cannot be read.
std::optional<Chart> parseFile(const std::string& path, const LaneIndex& laneIndex,
                               const SyncSource& sync);

// The game's entry: "P" is the downloaded chart in the temporary directory; any other name is
// looked up in `resDir`, or in the resource directory when none is given.
std::optional<Chart> parse(std::string_view loc, const LaneIndex& laneIndex, const SyncSource& sync,
                           std::optional<engine::Dir> resDir = {});
std::string chartPath(std::string_view loc, std::optional<engine::Dir> resDir = {});

namespace detail {
// parseFile, naming the file `shownName` in its "File not exists: " line.
std::optional<Chart> parseFileAs(const std::string& path, std::string_view shownName,
                                 const LaneIndex& laneIndex, const SyncSource& sync);
}  // namespace detail

}  // namespace loom::bmsReader
