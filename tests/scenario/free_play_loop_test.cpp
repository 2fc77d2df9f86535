// The free-play loop in the game binary, headless against the reference server and driven by
// an input script, in the development simulator: music select → a downloaded track (the question
// answered) → start → the play under autoplay → the result, marked as a watch → next → music
// select, where no best was stored.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/io/files.h"
#include "storage/local_data.h"
#include "support/run_command.h"
#include "support/server_process.h"
#include "support/text_dump.h"

namespace fs = std::filesystem;

namespace {

// The texts shown at `y` (within a few units), left to right, one line of the texts dump each.
std::string textsNear(const std::string& dump, int y) {
  std::istringstream in(dump);
  std::string out;
  int x = 0, ty = 0;
  std::string rest;
  while (in >> x >> ty && std::getline(in, rest))
    if (std::abs(ty - y) <= 4) out += (out.empty() ? "" : " | ") + rest.substr(1);
  return out;
}

using loom::test::yOf;

class FreePlayLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(fs::path(LOOM_TEST_SERVER_ROOT) / "DataDownload")) GTEST_SKIP() << "no content";
    server_ = std::make_unique<loom::test::ServerProcess>(
        std::vector<std::string>{"--root", LOOM_TEST_SERVER_ROOT});
    ASSERT_TRUE(server_->ok()) << server_->error();
  }
  // Runs the script in a fresh data directory, for `frames` frames or until it quits.
  loomtest::CommandRun play(const std::string& data, const std::string& frames = "") {
    const std::string port = std::to_string(server_->port());
    return loomtest::runCommand(std::string(LOOM_TEST_BINARY_DIR) +
                                "/tenvra-loom --headless --simulator --scene musicSelect" +
                                " --data-dir " + data +
                                " --server http://127.0.0.1 --server-port " + port +
                                " --resource-server " + server_->baseUrl() + " --inputs " +
                                LOOM_TEST_SOURCE_DIR + "/tests/fixtures/inputs/free_play_loop.txt" +
                                (frames.empty() ? "" : " --frames " + frames) + " --dump-texts " +
                                data + "/texts.txt --screenshot " + data + "/last.png 2>&1");
  }
  std::unique_ptr<loom::test::ServerProcess> server_;
};

// Autoplay is a watch: the result shows it played and says nothing is saved, and music select
// shows no best afterwards.
TEST_F(FreePlayLoop, MusicSelectAutoplayResultAndBackStoreNothing) {
  // The script plays the catalogue's second track.
  const auto catalogue = nlohmann::json::parse(
      engine::files::readFile(std::string(LOOM_TEST_RESOURCE_DIR) + "/res/datas/trackData.json")
          .value_or(""));
  const std::string track = catalogue["index"][1];
  const std::string title = catalogue["tracks"][track].value("displayName", track);
  // Up to the result screen: three minutes of game clock end on it, before next is tapped.
  const std::string atResult = loom::test::makeTempDir("loom-loop-result");
  const auto first = play(atResult, "10800");
  ASSERT_EQ(first.code, 0) << first.out;
  EXPECT_NE(first.out.find("playScene called."), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("result called."), std::string::npos) << first.out;
  const std::string result = engine::files::readFile(atResult + "/texts.txt").value_or("");
  EXPECT_NE(result.find(title), std::string::npos) << result;
  EXPECT_GT(yOf(result, "100.00%"), 0) << result;
  EXPECT_GT(yOf(result, "AUTOPLAY  ·  NOT SAVED"), 0) << result;

  // The whole loop: next leads back to music select, where every panel is still without a best.
  const std::string data = loom::test::makeTempDir("loom-loop");
  const auto run = play(data);
  ASSERT_EQ(run.code, 0) << run.out;
  const size_t back = run.out.find("musicSelect called.");
  ASSERT_NE(back, std::string::npos) << run.out;
  EXPECT_LT(run.out.find("result called."), back);
  const std::string list = engine::files::readFile(data + "/texts.txt").value_or("");
  std::istringstream in(list);
  int x = 0, y = 0, panels = 0;
  std::string rest;
  while (in >> x >> y && std::getline(in, rest)) {
    if (rest != " BEST SCORE") continue;
    ++panels;
    EXPECT_EQ(textsNear(list, y + 46), "- | -") << list;
  }
  EXPECT_GE(panels, 3) << list;

  const auto stored =
      loomtest::runCommand(std::string(LOOM_TEST_BINARY_DIR) + "/tools/table/tenvra-table decode " +
                           data + "/documents/" + loom::localData::LOCAL_USER_FILE);
  ASSERT_EQ(stored.code, 0) << stored.out;
  const auto table = nlohmann::json::parse(stored.out);
  EXPECT_FALSE(table.contains("PlayData") && table["PlayData"].contains(track)) << stored.out;
}

}  // namespace
