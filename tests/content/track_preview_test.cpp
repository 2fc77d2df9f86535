// Where the music select's preview of a track starts, against the sections the music generator
// reports for the track it made.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Start (ms) of the first section of the track's music named `section`; -1 when none.
double sectionStart(const std::string& id, const std::string& section) {
  const std::string report =
      readFile(fs::path(LOOM_TEST_CONTENT_WORK_DIR) / "musicgen" / id / "report.txt");
  std::smatch m;
  if (!std::regex_search(report, m, std::regex("section " + section + " bars \\d+ at (\\d+) ms")))
    return -1;
  return std::stod(m[1]);
}

TEST(TrackPreview, LaunchWindowsPreviewOpensOnItsFirstClimax) {
  const auto source = nlohmann::json::parse(
      readFile(fs::path(LOOM_TEST_SOURCE_DIR) / "assets/tracks/catalogue.json"));
  const auto& preview = source.at("tracks").at("launchwindow").at("preview");
  const double climax = sectionStart("launchwindow", "climax");
  ASSERT_GT(climax, 0) << "the generator's report names no climax";
  // Within a sixteenth of a bar at its tempo, 136: the excerpt opens on the climax's downbeat.
  EXPECT_NEAR(preview[0].get<double>(), climax, 110);
  EXPECT_GT(preview[1].get<double>(), climax + 14000);  // the whole eight bars, and on
}

}  // namespace
