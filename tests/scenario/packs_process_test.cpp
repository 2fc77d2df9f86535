// The game binary, headless, with its resources arriving pack by pack as in the browser: the
// resource directory starts with the first pack of the site's packs table and every other pack
// comes a few frames after the game first asks for it. A new player's whole first session, with
// music select's windows opened on the way, must never look for a file before its pack is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/run_command.h"
#include "support/server_process.h"

namespace fs = std::filesystem;

namespace {

// What the game logs when a shipped file it asked for is not there.
constexpr const char* kMissing[] = {
    "Image not found", "Audio: cannot open",   "Font not found", "File not exists",
    "cannot read",     "Animation unreadable", "No such pack",   "could not be fetched"};

std::string missingLines(const std::string& out) {
  std::istringstream in(out);
  std::string line, found;
  while (std::getline(in, line))
    for (const char* m : kMissing)
      if (line.find(m) != std::string::npos) found += line + "\n";
  return found;
}

TEST(WholeProcess, ANewPlayersFirstSessionNeverLooksForAFileBeforeItsPack) {
  if (!fs::exists(fs::path(LOOM_TEST_SERVER_ROOT) / "DataDownload")) GTEST_SKIP() << "no content";
  const std::string data = loom::test::makeTempDir("loom-packs");
  loom::test::ServerProcess server({"--root", LOOM_TEST_SERVER_ROOT, "--log-file", data + "/log"});
  ASSERT_TRUE(server.ok()) << server.error();
  const auto run = loomtest::runCommand(
      std::string(LOOM_TEST_BINARY_DIR) + "/tenvra-loom --headless --simulator --data-dir " + data +
      " --resource-dir " + data + "/resources --packs-from " + LOOM_TEST_RESOURCE_DIR +
      " --packs-table " + LOOM_TEST_SOURCE_DIR + "/tools/web/packs.json" +
      " --server http://127.0.0.1 --server-port " + std::to_string(server.port()) +
      " --resource-server " + server.baseUrl() + " --inputs " + LOOM_TEST_SOURCE_DIR +
      "/tests/fixtures/inputs/first_session_windows.txt 2>&1");
  ASSERT_EQ(run.code, 0) << run.out;
  EXPECT_EQ(missingLines(run.out), "") << run.out;

  // The screens in order, with the packs arriving on the way: nothing but the first pack up to
  // language select, the tutorial's when it is chosen, the menus' by the tutorial's play.
  size_t at = 0;
  for (const char* step : {"title called.",
                           "lanSelect called.",
                           "Resource pack arrived: play",
                           "Resource pack arrived: story",
                           "story.tutorial.tutorial called.",
                           "Resource pack arrived: menus",
                           "playScene called.",
                           "story.tutorial.tutorial_2 called.",
                           "storyMode called.",
                           "dialogue called.",
                           "mission called.",
                           "playScene called.",
                           "result called.",
                           "modeSelect called.",
                           "musicSelect called.",
                           "Sync Value : 0",
                           "playScene called.",
                           "result called.",
                           "credit called.",
                           "modeSelect called."}) {
    const size_t found = run.out.find(step, at);
    ASSERT_NE(found, std::string::npos) << "missing, in order: " << step << "\n" << run.out;
    at = found + 1;
  }
  EXPECT_EQ(
      run.out.find("Resource pack arrived: ", run.out.find("Resource pack arrived: menus") + 1),
      std::string::npos)
      << "a pack arrived twice\n"
      << run.out;
  fs::remove_all(data);
}

TEST(WholeProcess, AResourceInNoPackStopsTheStagedStart) {
  const std::string data = loom::test::makeTempDir("loom-packs-table");
  std::ofstream(data + "/packs.json")
      << R"({"packs": [{"name": "boot", "atStart": true, "files": ["res/fonts/"]}]})";
  const auto run = loomtest::runCommand(
      std::string(LOOM_TEST_BINARY_DIR) + "/tenvra-loom --headless --frames 1 --data-dir " + data +
      " --resource-dir " + data + "/resources --packs-from " + LOOM_TEST_RESOURCE_DIR +
      " --packs-table " + data + "/packs.json 2>&1");
  EXPECT_EQ(run.code, 2) << run.out;
  EXPECT_NE(run.out.find("is in no pack"), std::string::npos) << run.out;
  fs::remove_all(data);
}

}  // namespace
