// The game binary as a player's build (no simulator), headless, against the reference server:
// Escape in a play pauses it and a play left from the pause menu stores nothing; the tutorial
// play paused under the guide's overlay resumes by key and by tap and goes on to its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "support/run_command.h"
#include "support/server_process.h"

namespace fs = std::filesystem;

namespace {

const std::string kBin = LOOM_TEST_BINARY_DIR;
const char* kLocalUserFile = "F1319636050392089F6CEBEA5D36FFD15495F1DB";

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

struct GameRun {
  int code;
  std::string out, docs;
};

// Runs the game on a data directory prepared by `prepare` with `script` as its input.
GameRun runGame(const std::string& tag, const std::string& flags, const std::string& script,
                const std::function<void(const std::string& docs)>& prepare = {}) {
  const std::string data = loom::test::makeTempDir(tag);
  const std::string docs = data + "/documents";
  fs::create_directories(docs);
  if (prepare) prepare(docs);
  std::ofstream(data + "/inputs.txt") << script;
  loom::test::ServerProcess server({"--root", LOOM_TEST_SERVER_ROOT, "--log-file", data + "/log"});
  if (!server.ok()) return {1, server.error(), docs};
  const auto run = loomtest::runCommand(kBin + "/tenvra-loom --headless --data-dir " + data +
                                        " --server http://127.0.0.1 --server-port " +
                                        std::to_string(server.port()) + " --resource-server " +
                                        server.baseUrl() + " " + flags + " --inputs " + data +
                                        "/inputs.txt 2>&1");
  return {run.code, run.out, docs};
}

bool contentBuilt() {
  return fs::exists(fs::path(LOOM_TEST_SERVER_ROOT) / "DataDownload");
}

TEST(WholeProcess, EscapeInTheFirstMissionsPlayPausesAndLeavingItStoresNothing) {
  if (!contentBuilt()) GTEST_SKIP() << "no content";
  // Story mode → chapter 1 → its first dialogue (skipped) → the mission screen → start; in the
  // play Escape pauses, Escape resumes, Escape pauses again and the menu's exit leaves.
  const GameRun run =
      runGame("loom-escape-mission", "--scene storyMode --frames 4200", R"(
1000 press return
2500 press return
3500 tap 200 835
14000 tap 605 930
16000 tap 605 930
18000 tap 605 930
20000 tap 605 930
22000 tap 605 930
27000 press return
# the play: pause, resume (the count-in), pause, then exit (three downs reach it from resume
# whether the highlight was showing or not)
40000 press escape
42000 press escape
48000 press escape
49000 press down
49300 press down
49600 press down
50000 press return
)",
              [](const std::string& docs) {
                const auto enc = loomtest::runCommand("echo '{\"dummy\": true, \"salt\": 1}' | " +
                                                      kBin + "/tools/table/tenvra-table encode " +
                                                      docs + "/sceneTutorial_storyMode");
                ASSERT_EQ(enc.code, 0) << enc.out;
              });
  ASSERT_EQ(run.code, 0) << run.out;
  const std::string& out = run.out;
  ASSERT_NE(out.find("playScene called."), std::string::npos) << out;
  const std::string afterPlay = out.substr(out.find("playScene called."));
  EXPECT_EQ(count(afterPlay, "mission called."), 1u) << out;  // back to the mission screen
  EXPECT_EQ(afterPlay.find("gameover Called."), std::string::npos) << out;
  EXPECT_EQ(afterPlay.find("result called."), std::string::npos) << out;

  const auto decoded = loomtest::runCommand(kBin + "/tools/table/tenvra-table decode " + run.docs +
                                            "/" + kLocalUserFile);
  ASSERT_EQ(decoded.code, 0) << decoded.out;
  const auto progress = nlohmann::json::parse(decoded.out)["StoryProgress"]["varenne"];
  EXPECT_EQ(progress, nlohmann::json({1})) << decoded.out;  // the dialogue only
}

TEST(WholeProcess, ThePausedTutorialPlayResumesByKeyAndByTapAndReachesItsClosing) {
  if (!contentBuilt()) GTEST_SKIP() << "no content";
  // Logo → title → English → the tutorial's opening (skipped) → the play, paused twice under
  // the guide's overlay: resumed by Return, then by a tap on resume.
  const GameRun run = runGame("loom-tutorial-pause", "--frames 10800", R"(
10000 tap 360 600
17000 tap 360 840
24000 press escape
60000 press q
62000 press return
80000 press q
82000 tap 360 440
)");
  ASSERT_EQ(run.code, 0) << run.out;
  const std::string& out = run.out;
  const size_t play = out.find("playScene called.");
  ASSERT_NE(play, std::string::npos) << out;
  EXPECT_NE(out.find("story.tutorial.tutorial_2 called.", play), std::string::npos) << out;
  EXPECT_TRUE(fs::exists(run.docs + "/tutorial"));
}

}  // namespace
