/*
 * Plays a scripted session of the game against a server of its own, then checks what the run left
 * behind. One temporary directory holds the server's log, the game's data and the last screenshot.
 * The checks go from the game's exit code and printed screens to its decoded tables and the
 * server's log. A fatal assertion returns early from playFirstSession, and the local ServerProcess
 * then stops the server in its destructor.
 */
#include "support/first_session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/io/files.h"
#include "storage/local_data.h"
#include "story/achievements.h"
#include "support/run_command.h"
#include "support/server_process.h"

namespace fs = std::filesystem;

namespace loom::test {
namespace {

// Goes through the built command-line tool. A failed run gives null and unparsable text gives a
// discarded value instead of an exception, so one is_object() check at the caller covers both.
nlohmann::json decode(const std::string& file) {
  const auto run = loomtest::runCommand(std::string(LOOM_TEST_BINARY_DIR) +
                                        "/tools/table/tenvra-table decode " + file);
  if (run.code != 0) return nullptr;
  return nlohmann::json::parse(run.out, nullptr, false);
}

}  // namespace

std::string firstSessionScript() {
  return std::string(LOOM_TEST_SOURCE_DIR) + "/tests/fixtures/inputs/first_session.txt";
}

void playFirstSession(const std::string& launch, std::string* output) {
  const std::string data = makeTempDir("loom-first-session");
  const std::string log = data + "/server.log";
  ServerProcess server({"--root", LOOM_TEST_SERVER_ROOT, "--log-file", log});
  ASSERT_TRUE(server.ok()) << server.error();
  const auto run = loomtest::runCommand(
      launch + " --simulator --data-dir " + data + " --server http://127.0.0.1 --server-port " +
      std::to_string(server.port()) + " --resource-server " + server.baseUrl() + " --inputs " +
      firstSessionScript() + " --screenshot " + data + "/last.png 2>&1");
  // Copied before the exit code is asserted: a failed ASSERT returns from here, and the caller
  // would get no output.
  if (output) *output = run.out;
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
    // Starting one past the match makes a repeated name need a later print: with "playScene
    // called." found at 500, the next search begins at 501 or beyond. Other output between the
    // steps is ignored.
    at = found + 1;
  }

  const std::string docs = data + "/documents/";
  EXPECT_TRUE(fs::exists(docs + "tutorial"));
  // Story progress: the first dialogue, the objectives a play ended at once by the simulator's
  // escape meets (it counts as cleared, with nothing judged), the second dialogue. The free play
  // under autoplay was a watch: no best. The language.
  const auto user = decode(docs + localData::LOCAL_USER_FILE);
  ASSERT_TRUE(user.is_object()) << run.out;
  EXPECT_EQ(user["StoryProgress"]["varenne"], nlohmann::json({1, "110", 1})) << user.dump();
  // Holds both when PlayData is absent and when it lacks this track; testing for PlayData first
  // keeps the lookup off a missing key.
  EXPECT_FALSE(user.contains("PlayData") && user["PlayData"].contains("startingpoint"))
      << user.dump();
  // The first result's achievement and the credits' one.
  const auto earned = decode(docs + achievements::kTableName);
  ASSERT_TRUE(earned.is_object());
  // value() reads a missing hash as false, so an achievement that was not earned fails here with
  // the table printed.
  EXPECT_EQ(earned.value(achievements::find(1002)->hash, false), true) << earned.dump();
  EXPECT_EQ(earned.value(achievements::find(1001)->hash, false), true) << earned.dump();

  // stop() waits for the process to exit, so the log gets no more lines from it once it is read.
  server.stop();
  const std::string lines = engine::files::readFile(log).value_or("");
  for (const char* line :
       {"USER LOGGED IN", "TUTORIAL : New user finished tutorial.", "PLAY : Starting Point"})
    EXPECT_NE(lines.find(line), std::string::npos) << line << "\n" << lines;
}

}  // namespace loom::test
