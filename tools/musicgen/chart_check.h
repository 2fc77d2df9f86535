// An independent reader of the chart subset the game accepts, strict where the game is lenient:
// it refuses anything a shipped chart must not contain.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace musicgen {

enum class NoteKind { Short, HoldStart, HoldEnd };

struct ParsedNote {
  double ms;
  NoteKind kind;
};

struct ParsedChart {
  double bpm = 0;
  int level = 0;                                  // #PLAYLEVEL, 0 when missing
  std::optional<double> musicStart;               // the "0A" unit, ms
  std::array<std::vector<ParsedNote>, 9> shorts;  // by play lane 1..8 (0 unused)
  std::array<std::vector<ParsedNote>, 9> holds;   // end points, start/end alternating
  std::vector<double> events;                     // "99" markers
};

struct CheckResult {
  ParsedChart chart;
  std::vector<std::string> errors;
  bool ok() const { return errors.empty(); }
};

CheckResult checkChart(std::string_view text);

// What a player's hands meet: one press per note, holds from start to end (equal for a tap).
struct PlayNote {
  int lane;  // 1..7 (7 = the gate lane)
  double start, end;
};

inline constexpr size_t kWholeChart = size_t(-1);

struct Violation {
  size_t note;  // index into the notes (sorted by start), or kWholeChart
  std::string what;
};

// The rules that keep a chart playable on two thumbs and on a keyboard, at a given level.
// `notes` must be sorted by start.
std::vector<Violation> playabilityViolations(const std::vector<PlayNote>& notes, int level);

std::vector<PlayNote> playNotes(const ParsedChart& chart);

// The playability rules as messages, at the chart's own level.
std::vector<std::string> checkPlayable(const ParsedChart& chart);

}  // namespace musicgen
