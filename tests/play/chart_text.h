// Builds small chart texts for the reader's tests.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace loom::test {

inline constexpr std::string_view kMainDataMarker = "*---------------------- MAIN DATA FIELD";

// A header (tempo line, stage file, extended tempos...) then the marker and the data lines.
inline std::string chartText(std::initializer_list<std::string_view> header,
                             std::initializer_list<std::string_view> data,
                             std::string_view eol = "\n") {
  std::string text;
  for (auto line : header) (text += line) += eol;
  (text += kMainDataMarker) += eol;
  for (auto line : data) (text += line) += eol;
  return text;
}

// A chart at 120 beats per minute (2000 ms a measure) with the given data lines.
inline std::string chart120(std::initializer_list<std::string_view> data) {
  return chartText({"#BPM 120", "#STAGEFILE stage.png"}, data);
}

inline std::string fixturePath(std::string_view name) {
  return std::string(LOOM_TEST_SOURCE_DIR) + "/tests/fixtures/charts/" + std::string(name);
}

}  // namespace loom::test
