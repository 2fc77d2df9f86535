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

// Which thumb plays a lane: the field's left half (lanes 1, 5, 2 as drawn) is the left thumb's,
// the right half (3, 6, 4) the right thumb's; the gate lane between them takes whichever thumb is
// free (-1).
int thumbOf(int lane);

// Moments that ask for more than two thumbs can give, at every level: two presses for one thumb
// (a held note keeps its thumb down), a gate note while both thumbs are busy, or a held gate note
// during which both thumbs are wanted elsewhere. `notes` sorted by start; one entry per clash.
std::vector<Violation> thumbViolations(const std::vector<PlayNote>& notes);

// Distinct moments (press times) among the clashes above.
size_t thumbClashMoments(const std::vector<PlayNote>& notes);

// What makes a chart hard besides how many notes it has: the level is read from all three.
struct Difficulty {
  double density = 0;   // presses a second from the first note to the last
  double rhythm = 0;    // share of presses whose gap to the next differs from the gap before
  double crossing = 0;  // share of presses whose thumb comes from another lane
  double score = 0;     // density times (1 + rhythm + crossing)
};
Difficulty difficultyOf(const std::vector<PlayNote>& notes);

// The rules that keep a chart playable on two thumbs and on a keyboard, at a given level.
// `notes` must be sorted by start.
std::vector<Violation> playabilityViolations(const std::vector<PlayNote>& notes, int level);

std::vector<PlayNote> playNotes(const ParsedChart& chart);

// The playability rules as messages, at the chart's own level.
std::vector<std::string> checkPlayable(const ParsedChart& chart);

}  // namespace musicgen
