// `dump`: reads a chart file and prints its record as JSON on stdout; console lines go to stderr.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "chart_json.h"
#include "commands.h"
#include "engine/log.h"

namespace chart_tool {
namespace {

// Reads exactly as many comma-separated integers as the index holds, then has the reader check
// them. The text "4,3,2,1,6,5" passes; a short, long or invalid list gives nullopt.
std::optional<loom::bmsReader::LaneIndex> parseLanes(const std::string& text) {
  loom::bmsReader::LaneIndex lanes{};
  size_t count = 0;
  size_t pos = 0;
  // The <= lets a trailing comma or empty text reach from_chars as an empty field, which it
  // rejects.
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    if (comma == std::string::npos) comma = text.size();
    int lane = 0;
    auto [end, ec] = std::from_chars(text.data() + pos, text.data() + comma, lane);
    // Checking end refuses trailing characters such as "3x"; checking count stops a write past the
    // array.
    if (ec != std::errc{} || end != text.data() + comma || count == lanes.size()) {
      return std::nullopt;
    }
    lanes[count++] = lane;
    pos = comma + 1;
  }
  if (count != lanes.size() || !loom::bmsReader::isValidLaneIndex(lanes)) return std::nullopt;
  return lanes;
}

// The whole text must be one number. The isfinite test is needed because from_chars also accepts
// "inf" and "nan".
std::optional<double> parseSync(const std::string& text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Returns 2 for bad arguments, distinct from the 1 given when the chart cannot be read.
int fail(const std::string& message) {
  std::fprintf(stderr, "tenvra-chart dump: %s\n", message.c_str());
  return 2;
}

}  // namespace

int dumpCommand(const Args& args) {
  std::optional<std::string> file;
  loom::bmsReader::LaneIndex lanes = loom::bmsReader::IDENTITY_LANES;
  double sync = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--lanes" || a == "--sync") {
      if (i + 1 == args.size()) return fail(a + " needs a value");
      // Takes the next argument whatever it looks like, so a negative sync works; a repeated
      // option overrides the earlier one.
      const std::string& value = args[++i];
      if (a == "--lanes") {
        auto parsed = parseLanes(value);
        if (!parsed) return fail("--lanes needs a permutation of 1 to 6, e.g. 4,3,2,1,6,5");
        lanes = *parsed;
      } else {
        auto parsed = parseSync(value);
        if (!parsed) return fail("--sync needs a number of milliseconds");
        sync = *parsed;
      }
    } else if (!file && !a.starts_with("--")) {
      file = a;
    } else {
      // Reached by an unknown option or a second file name.
      return fail("unexpected argument \"" + a + "\"");
    }
  }
  if (!file) return fail("needs a chart FILE");

  // The reader's console lines would break the JSON on stdout.
  engine::LogCapture capture;
  engine::LogCapture::setQuiet(true);
  const auto chart = loom::bmsReader::parseFile(*file, lanes, [sync] { return sync; });
  // Printed before the result is checked, so the reader's messages appear even when it returns no
  // chart.
  for (const std::string& line : capture.lines()) std::fprintf(stderr, "%s\n", line.c_str());
  if (!chart) return 1;
  std::printf("%s\n", toJson(*chart).dump().c_str());
  return 0;
}

}  // namespace chart_tool
