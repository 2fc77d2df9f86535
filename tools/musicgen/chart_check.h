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

}  // namespace musicgen
