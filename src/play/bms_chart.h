// The game's BMS subset as timed note lists for the eight play lanes, read from chart text.
// Times are milliseconds from the start of measure 0, which is the zero of the play clock.
// Free of any platform code: the game, the chart tool and the server read charts with it.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Reads chart text with a sync offset already known. No record, and the reason in `error`, when
// the chart is outside what the game can play: no usable tempo, a bad measure length, absurd
// length, a lane list that is not a permutation.
std::optional<Chart> readText(std::string_view text, const LaneIndex& laneIndex, double syncMs,
                              std::string& error);

}  // namespace loom::bmsReader
