// The game in a real X window (Xvfb, no GPU) against the reference server: it starts, plays,
// draws every frame and stays inside its memory budget. Skipped where there is no xvfb-run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "support/run_command.h"
#include "support/server_process.h"

namespace fs = std::filesystem;

namespace {

TEST(RealWindow, APlayUnderXvfbDrawsAndStaysInsideItsMemory) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run";
  if (!fs::exists(fs::path(LOOM_TEST_SERVER_ROOT) / "DataDownload")) GTEST_SKIP() << "no content";
  const std::string data = loom::test::makeTempDir("loom-window");
  loom::test::ServerProcess server({"--root", LOOM_TEST_SERVER_ROOT});
  ASSERT_TRUE(server.ok()) << server.error();
  // The suite runs with SDL's dummy video driver; this one wants the X window.
  const auto run = loomtest::runCommand(
      "xvfb-run -a -s '-screen 0 720x1280x24' env -u SDL_VIDEODRIVER " +
      std::string(LOOM_TEST_BINARY_DIR) + "/tenvra-loom --windowed --stats --frames 300" +
      " --data-dir " + data + " --server http://127.0.0.1 --server-port " +
      std::to_string(server.port()) + " --resource-server " + server.baseUrl() +
      " --play startingpoint --diff 1 2>&1");
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find("playScene called."), std::string::npos) << run.out;
  std::smatch m;
  const std::regex last(R"(stats: 300 frames,.*draw calls (\d+), .*resident ([0-9.]+) MB)");
  ASSERT_TRUE(std::regex_search(run.out, m, last)) << run.out;
  EXPECT_GT(std::stoi(m[1]), 10);
  EXPECT_LE(std::stod(m[2]), 150.0) << run.out;
  fs::remove_all(data);
}

}  // namespace
