// Ten free plays of the longest track in a row, in the game binary, headless against the
// reference server: each return to music select holds no more memory than the first return did.
// The figures are the game's own `--stats` lines on arrival at each screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/io/files.h"
#include "storage/local_data.h"
#include "support/run_command.h"
#include "support/server_process.h"

namespace fs = std::filesystem;

namespace {

struct Arrival {
  std::string scene;
  double resident = 0, trimmed = 0, heap = 0;
};

std::vector<Arrival> arrivals(const std::string& out) {
  static const std::regex line(
      R"(stats: (\w+) resident ([0-9.]+) MB, trimmed ([0-9.]+) MB, heap ([0-9.]+) MB)");
  std::vector<Arrival> found;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator();
       ++it)
    found.push_back({(*it)[1], std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
  return found;
}

TEST(TenPlays, MusicSelectHoldsNoMoreAfterEachPlayThanAfterTheFirst) {
  if (!fs::exists(fs::path(LOOM_TEST_SERVER_ROOT) / "DataDownload")) GTEST_SKIP() << "no content";
  loom::test::ServerProcess server({"--root", LOOM_TEST_SERVER_ROOT});
  ASSERT_TRUE(server.ok()) << server.error();
  const std::string data = loom::test::makeTempDir("loom-ten-plays");
  const auto run = loomtest::runCommand(
      std::string(LOOM_TEST_BINARY_DIR) + "/tenvra-loom --headless --stats --scene musicSelect" +
      " --data-dir " + data + " --server http://127.0.0.1 --server-port " +
      std::to_string(server.port()) + " --resource-server " + server.baseUrl() + " --inputs " +
      LOOM_TEST_SOURCE_DIR + "/tests/fixtures/inputs/ten_plays.txt 2>&1");
  ASSERT_EQ(run.code, 0) << run.out;

  // Music select, then ten rounds of play, result and music select again.
  const auto seen = arrivals(run.out);
  ASSERT_EQ(seen.size(), 31u) << run.out;
  for (size_t i = 0; i < seen.size(); ++i) {
    const char* expected[] = {"musicSelect", "playScene", "result"};
    EXPECT_EQ(seen[i].scene, expected[i % 3]) << "arrival " << i << "\n" << run.out;
  }
  // Every play was of the sixth track, the catalogue's longest, and each one finished.
  const auto catalogue = nlohmann::json::parse(
      engine::files::readFile(std::string(LOOM_TEST_RESOURCE_DIR) + "/res/datas/trackData.json")
          .value_or("{}"));
  const auto stored =
      loomtest::runCommand(std::string(LOOM_TEST_BINARY_DIR) + "/tools/table/tenvra-table decode " +
                           data + "/documents/" + loom::localData::LOCAL_USER_FILE);
  ASSERT_EQ(stored.code, 0) << stored.out;
  const auto table = nlohmann::json::parse(stored.out);
  ASSERT_EQ(table["PlayData"].size(), 1u) << stored.out;
  EXPECT_TRUE(table["PlayData"].contains(catalogue["index"][5].get<std::string>())) << stored.out;

#ifndef LOOM_TEST_SANITIZED
  // The first play fills what stays cached (the track's chart, images and fonts): later returns
  // are measured against the first. The figures are taken once the allocator has handed back
  // its free pages, which otherwise swing the resident set by about 4 MB from visit to visit;
  // 2 MB over nine plays still catches a leak of a quarter of a megabyte per play.
  const Arrival& first = seen[3];
  for (size_t i = 6; i < seen.size(); i += 3) {
    EXPECT_LE(seen[i].trimmed, first.trimmed + 2.0) << "return " << i / 3 << "\n" << run.out;
    EXPECT_LE(seen[i].heap, first.heap + 2.0) << "return " << i / 3 << "\n" << run.out;
  }
#endif
  fs::remove_all(data);
}

}  // namespace
