// The chart the reference server serves for a track and difficulty: its difficulty-th chart
// by level, as the server picks it.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace loom::test {

// Empty when the content is not built or the track has no such chart.
inline std::string servedChart(const std::string& track, int difficulty) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(LOOM_TEST_SERVER_ROOT) / "DataDownload/TrackData" / track;
  if (!fs::is_directory(dir)) return {};
  std::vector<fs::path> charts;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".bms") charts.push_back(e.path());
  std::sort(charts.begin(), charts.end());
  if (difficulty < 1 || charts.size() < static_cast<size_t>(difficulty)) return {};
  std::ifstream in(charts[static_cast<size_t>(difficulty - 1)], std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace loom::test
