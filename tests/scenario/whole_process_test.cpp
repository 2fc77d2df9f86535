// The game binary, headless, against the reference server on loopback: start-up, a free play
// fetched from the server and played to its end, the play's log line at the server.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/run_command.h"
#include "support/server_process.h"

namespace fs = std::filesystem;

namespace {

loomtest::CommandRun runGame(const std::string& args) {
  return loomtest::runCommand(std::string(LOOM_TEST_BINARY_DIR) + "/tenvra-loom " + args + " 2>&1");
}

TEST(WholeProcess, HeadlessFreePlayAgainstTheReferenceServer) {
  if (!fs::exists(fs::path(LOOM_TEST_SERVER_ROOT) / "DataDownload")) GTEST_SKIP() << "no content";
  const std::string data = loom::test::makeTempDir("loom-whole");
  const std::string log = data + "/server.log";
  loom::test::ServerProcess server({"--root", LOOM_TEST_SERVER_ROOT, "--log-file", log});
  ASSERT_TRUE(server.ok()) << server.error();
  const std::string port = std::to_string(server.port());
  // startingpoint's easy chart lasts about two minutes: 9,000 frames are 150 s of play clock.
  const auto run =
      runGame("--headless --data-dir " + data + " --server http://127.0.0.1" + " --server-port " +
              port + " --resource-server " + server.baseUrl() +
              " --play startingpoint --diff 1 --frames 9000 --screenshot " + data + "/last.png");
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find("Booting Up: Tenvra Loom..."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("playScene called."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("gameover Called."), std::string::npos) << run.out;
  EXPECT_TRUE(fs::exists(data + "/documents/startingpoint_J.jpg"));
  EXPECT_TRUE(fs::exists(data + "/temporary/P"));
  EXPECT_TRUE(fs::exists(data + "/last.png"));
  server.stop();
  std::FILE* f = std::fopen(log.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string lines;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, f)) lines += buffer;
  std::fclose(f);
  EXPECT_NE(lines.find("PLAY : Starting Point Level 1"), std::string::npos) << lines;
}

}  // namespace
