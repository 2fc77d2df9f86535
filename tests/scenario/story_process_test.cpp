// The game binary, headless, against the reference server on loopback, driven by an input
// script: story mode → chapter 1 → its first dialogue (skipped) → the mission screen → start →
// the mission play, ended at once by the simulator's escape → the result with its mission cards
// → next opens the next dialogue; the stored story progress reads back with tenvra-table.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/run_command.h"
#include "support/server_process.h"

namespace fs = std::filesystem;

namespace {

const std::string kBin = LOOM_TEST_BINARY_DIR;
const char* kLocalUserFile = "F1319636050392089F6CEBEA5D36FFD15495F1DB";

// Writes a save table as the game would, through the table tool.
void writeTable(const std::string& path, const nlohmann::json& table) {
  const std::string json = path + ".json";
  std::ofstream(json) << table.dump();
  auto run = loomtest::runCommand(kBin + "/tools/table/tenvra-table encode " + path + " < " + json);
  ASSERT_EQ(run.code, 0) << run.out;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(WholeProcess, StoryChapterOneThroughItsFirstMissionAgainstTheReferenceServer) {
  if (!fs::exists(fs::path(LOOM_TEST_SERVER_ROOT) / "DataDownload")) GTEST_SKIP() << "no content";
  const auto help = loomtest::runCommand(kBin + "/tenvra-loom --help");
  if (help.out.find("--inputs") == std::string::npos)
    GTEST_SKIP() << "this build of the game has no --inputs flag";
  const std::string data = loom::test::makeTempDir("loom-story-whole");
  const std::string docs = data + "/documents";
  fs::create_directories(docs);
  // The story mode help was seen already.
  writeTable(docs + "/sceneTutorial_storyMode", {{"dummy", true}, {"salt", 1}});

  // Times in ms of the game's clock. Every step has seconds to spare; where a screen may not be
  // up yet the input is one that does nothing on the screens around it.
  std::ofstream(data + "/inputs.txt") << R"(# story mode: chapter 1, then its first entry
1000 press return
2500 press return
# the download question: yes
3500 tap 200 835
# the first dialogue, if it has lines: skip (nothing is there on the screens around it)
14000 tap 605 930
16000 tap 605 930
18000 tap 605 930
20000 tap 605 930
22000 tap 605 930
# the mission screen: start has the focus; in the play, the simulator's escape clears it
27000 press return
45000 press escape
# the result: the first return dismisses the mission cards, the second is next
178000 press return
180000 press return
)";
  const std::string log = data + "/server.log";
  loom::test::ServerProcess server({"--root", LOOM_TEST_SERVER_ROOT, "--log-file", log});
  ASSERT_TRUE(server.ok()) << server.error();
  const auto run = loomtest::runCommand(
      kBin + "/tenvra-loom --headless --simulator --data-dir " + data +
      " --server http://127.0.0.1 --server-port " + std::to_string(server.port()) +
      " --resource-server " + server.baseUrl() + " --scene storyMode --inputs " + data +
      "/inputs.txt --frames 11700 --screenshot " + data + "/last.png 2>&1");
  server.stop();
  ASSERT_EQ(run.code, 0) << run.out;
  const std::string& out = run.out;
  const auto at = [&](const std::string& line) { return out.find(line); };
  ASSERT_NE(at("Loading 4 orbitaldance"), std::string::npos) << out;  // the chapter's tracks
  ASSERT_NE(at("mission called."), std::string::npos) << out;
  ASSERT_NE(at("playScene called."), std::string::npos) << out;
  ASSERT_NE(at("gameover Called."), std::string::npos) << out;
  ASSERT_NE(at("result called."), std::string::npos) << out;
  EXPECT_LT(at("dialogue called."), at("mission called."));
  // After the result, next opened the chapter's second dialogue.
  EXPECT_EQ(count(out.substr(at("result called.")), "dialogue called."), 1u) << out;
  EXPECT_TRUE(fs::exists(docs + "/startingpoint_J.jpg"));

  auto decoded = loomtest::runCommand(kBin + "/tools/table/tenvra-table decode " + docs + "/" +
                                      kLocalUserFile);
  ASSERT_EQ(decoded.code, 0) << decoded.out;
  const auto table = nlohmann::json::parse(decoded.out);
  const auto& progress = table.at("StoryProgress").at("varenne");
  // The first dialogue once, the objectives a forced clear with nothing judged meets.
  EXPECT_EQ(progress.at(0), 1) << decoded.out;
  EXPECT_EQ(progress.at(1), "110") << decoded.out;
}

}  // namespace
