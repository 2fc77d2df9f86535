// A new player's first session as one run of the game binary, headless, from an empty data
// directory against the reference server, driven by tests/fixtures/inputs/first_session.txt:
// logo → title → language → tutorial (opening, play, closing) → story mode → the first dialogue
// → the first mission on autoplay → its result with cards → the next dialogue → back to mode
// select → music select → a free play → its result with a new best → the credits to their end.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "storage/local_data.h"
#include "story/achievements.h"
#include "support/run_command.h"
#include "support/server_process.h"

namespace fs = std::filesystem;

namespace {

std::string readAll(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return {};
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, f)) out += buffer;
  std::fclose(f);
  return out;
}

nlohmann::json decode(const std::string& file) {
  const auto run = loomtest::runCommand(std::string(LOOM_TEST_BINARY_DIR) +
                                        "/tools/table/tenvra-table decode " + file);
  if (run.code != 0) return nullptr;
  return nlohmann::json::parse(run.out, nullptr, false);
}

TEST(WholeProcess, ANewPlayersFirstSession) {
  if (!fs::exists(fs::path(LOOM_TEST_SERVER_ROOT) / "DataDownload")) GTEST_SKIP() << "no content";
  const std::string data = loom::test::makeTempDir("loom-first-session");
  const std::string log = data + "/server.log";
  loom::test::ServerProcess server({"--root", LOOM_TEST_SERVER_ROOT, "--log-file", log});
  ASSERT_TRUE(server.ok()) << server.error();
  const auto run = loomtest::runCommand(
      std::string(LOOM_TEST_BINARY_DIR) + "/tenvra-loom --headless --data-dir " + data +
      " --server http://127.0.0.1 --server-port " + std::to_string(server.port()) +
      " --resource-server " + server.baseUrl() + " --inputs " + LOOM_TEST_SOURCE_DIR +
      "/tests/fixtures/inputs/first_session.txt --screenshot " + data + "/last.png 2>&1");
  ASSERT_EQ(run.code, 0) << run.out;

  // The screens in the order a player meets them.
  size_t at = 0;
  for (const char* step : {"title called.",
                           "lanSelect called.",
                           "story.tutorial.tutorial called.",
                           "playScene called.",
                           "story.tutorial.tutorial_2 called.",
                           "storyMode called.",
                           "dialogue called.",
                           "mission called.",
                           "playScene called.",
                           "result called.",
                           "dialogue called.",
                           "mission called.",
                           "storyMode called.",
                           "modeSelect called.",
                           "musicSelect called.",
                           "playScene called.",
                           "result called.",
                           "musicSelect called.",
                           "modeSelect called.",
                           "credit called.",
                           "modeSelect called."}) {
    const size_t found = run.out.find(step, at);
    ASSERT_NE(found, std::string::npos) << "missing, in order: " << step << "\n" << run.out;
    at = found + 1;
  }

  const std::string docs = data + "/documents/";
  EXPECT_TRUE(fs::exists(docs + "tutorial"));
  // Story progress: the first dialogue, all three objectives of the first mission, the second
  // dialogue; the free play's best; the language.
  const auto user = decode(docs + loom::localData::LOCAL_USER_FILE);
  ASSERT_TRUE(user.is_object()) << run.out;
  EXPECT_EQ(user["StoryProgress"]["varenne"], nlohmann::json({1, "111", 1})) << user.dump();
  ASSERT_TRUE(user["PlayData"].contains("startingpoint")) << user.dump();
  const auto& best = user["PlayData"]["startingpoint"][0];
  EXPECT_GT(best["score"].get<int>(), 0) << user.dump();
  EXPECT_EQ(best["rate"], "100.00") << user.dump();
  // The first result's achievement and the credits' one.
  const auto earned = decode(docs + loom::achievements::kTableName);
  ASSERT_TRUE(earned.is_object());
  EXPECT_EQ(earned.value(loom::achievements::find(1002)->hash, false), true) << earned.dump();
  EXPECT_EQ(earned.value(loom::achievements::find(1001)->hash, false), true) << earned.dump();

  server.stop();
  const std::string lines = readAll(log);
  for (const char* line :
       {"USER LOGGED IN", "TUTORIAL : New user finished tutorial.", "PLAY : Starting Point"})
    EXPECT_NE(lines.find(line), std::string::npos) << line << "\n" << lines;
}

}  // namespace
