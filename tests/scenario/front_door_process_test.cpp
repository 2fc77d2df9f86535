// The game binary, headless, as a player meets it on a first start: an empty data directory
// (but for the tutorial marker), the reference server on loopback, and a script of taps and
// keys through logo → title → language → mode select (its tutorial and first-start download)
// → music select.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "storage/setting_tables.h"
#include "support/http_polling.h"
#include "support/run_command.h"
#include "support/server_process.h"

namespace fs = std::filesystem;

namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Times are the latest each screen can be ready: the logo stands 3 s, a scene change takes at
// most 4.7 s, the title's gate opens 2 s after it, the language's too, and each tutorial page
// can be turned 1.5 s after it appeared.
constexpr const char* kScript =
    "# the title's start symbol\n"
    "10000 tap 360 600\n"
    "# English, the third item\n"
    "17000 tap 360 840\n"
    "# mode select's tutorial, five pages, by key\n"
    "23300 press return\n"
    "25000 press return\n"
    "26700 press return\n"
    "28400 press return\n"
    "30100 press return\n"
    "# after the first-start download: the free travel card's confirm button\n"
    "34000 press return\n";

TEST(WholeProcess, FirstStartThroughTheFrontDoorToMusicSelect) {
  if (!fs::exists(fs::path(LOOM_TEST_SERVER_ROOT) / "DataDownload")) GTEST_SKIP() << "no content";
  const std::string data = loom::test::makeTempDir("loom-front");
  const std::string log = data + "/server.log";
  loom::test::ServerProcess server({"--root", LOOM_TEST_SERVER_ROOT, "--log-file", log});
  ASSERT_TRUE(server.ok()) << server.error();
  fs::create_directories(data + "/documents");
  const std::string bin = LOOM_TEST_BINARY_DIR;
  // The tutorial was finished on an earlier start: its marker is the only file.
  ASSERT_EQ(loomtest::runCommand("echo '{\"dummy\": true, \"salt\": 1}' | " + bin +
                                 "/tools/table/tenvra-table encode " + data + "/documents/tutorial")
                .code,
            0);
  {
    std::ofstream script(data + "/inputs.txt");
    script << kScript;
  }
  const auto run = loomtest::runCommand(
      bin + "/tenvra-loom --headless --data-dir " + data + " --server http://127.0.0.1" +
      " --server-port " + std::to_string(server.port()) + " --resource-server " + server.baseUrl() +
      " --inputs " + data + "/inputs.txt --frames 2400 --screenshot " + data + "/last.png 2>&1");
  EXPECT_EQ(run.code, 0) << run.out;
  size_t at = 0;
  for (const char* step :
       {"title called.", "lanSelect called.", "modeSelect called.", "musicSelect called."}) {
    const size_t found = run.out.find(step, at);
    EXPECT_NE(found, std::string::npos) << step << "\n" << run.out;
    if (found != std::string::npos) at = found;
  }
  EXPECT_EQ(run.out.find("storyMode called."), std::string::npos);
  // The language is stored, the first track's files are on the device.
  const auto language =
      loomtest::runCommand(bin + "/tools/table/tenvra-table decode " + data + "/documents/" +
                           loom::settings::settingTables().at("language").hash);
  EXPECT_NE(language.out.find("\"en\""), std::string::npos) << language.out;
  EXPECT_TRUE(fs::exists(data + "/documents/startingpoint_J.jpg")) << run.out;
  EXPECT_TRUE(fs::exists(data + "/documents/sceneTutorial_modeSelect"));
  server.stop();
  const std::string lines = readAll(log);
  EXPECT_NE(lines.find("USER LOGGED IN"), std::string::npos) << lines;
}

TEST(WholeProcess, TheOfflinePopupsButtonEndsTheGameWithStatusZero) {
  const std::string data = loom::test::makeTempDir("loom-offline");
  {
    std::ofstream script(data + "/inputs.txt");
    script << "2100 tap 360 600\n# the popup's button, once the box has risen\n4000 press return\n";
  }
  // Nothing listens on the port: no answer. The frame limit is far beyond the button.
  const auto run = loomtest::runCommand(std::string(LOOM_TEST_BINARY_DIR) +
                                        "/tenvra-loom --headless --data-dir " + data +
                                        " --scene title --server http://127.0.0.1 --server-port " +
                                        std::to_string(loom::test::closedPort()) + " --inputs " +
                                        data + "/inputs.txt --frames 100000 2>&1");
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find("App exit."), std::string::npos) << run.out;
}

}  // namespace
