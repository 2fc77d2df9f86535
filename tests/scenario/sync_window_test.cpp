// The sync tap test in a real X window (Xvfb) on the real clock, with an audio device whose
// output lags what is mixed (SDL's dummy driver, pulled in real time by its own thread): the
// heard test music keeps to the test's clock, so taps exactly on the heard beats store about 0.
// Skipped where there is no xvfb-run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "support/run_command.h"
#include "support/server_process.h"

namespace fs = std::filesystem;

namespace {

TEST(SyncInARealWindow, TapsOnTheHeardBeatsStoreAboutZeroWithTheDeviceLatencyAboveZero) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run";
  if (!fs::exists(fs::path(LOOM_TEST_SERVER_ROOT) / "DataDownload")) GTEST_SKIP() << "no content";
#ifdef LOOM_TEST_SANITIZED
  GTEST_SKIP() << "a script on the real clock, timed for the real build's speed";
#endif
  const std::string data = loom::test::makeTempDir("loom-sync-window");
  loom::test::ServerProcess server({"--root", LOOM_TEST_SERVER_ROOT});
  ASSERT_TRUE(server.ok()) << server.error();
  const auto run = loomtest::runCommand(
      "xvfb-run -a -s '-screen 0 720x1280x24' env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy "
      "SDL_DISKAUDIOFILE=" +
      data + "/audio.raw " + LOOM_TEST_BINARY_DIR +
      "/tenvra-loom --windowed --scene musicSelect --frames 4000 --data-dir " + data +
      " --server http://127.0.0.1 --server-port " + std::to_string(server.port()) +
      " --resource-server " + server.baseUrl() + " --inputs " + LOOM_TEST_SOURCE_DIR +
      "/tests/fixtures/inputs/sync_tap_test.txt 2>&1");
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_EQ(run.out.find("Audio device unavailable"), std::string::npos) << run.out;
  std::smatch value, drift;
  ASSERT_TRUE(std::regex_search(run.out, value, std::regex(R"(Sync Value : (-?\d+))"))) << run.out;
  ASSERT_TRUE(std::regex_search(
      run.out, drift,
      std::regex(R"(Sync test heard music behind the clock at its start (-?\d+) ms, at the beats )"
                 R"((-?\d+) ms \(max \d+ ms\), output latency (\d+) ms)")))
      << run.out;
  EXPECT_GT(std::stoi(drift[3]), 0) << run.out;  // the device does lag
  // The music starts ahead by that lag: what is heard first is where the clock stands.
  EXPECT_LE(std::abs(std::stoi(drift[1])), 2) << run.out;
  // The taps came on the beats of the clock; the heard beats lie this far after them (the
  // dummy device runs a little slower than real time), so taps on the heard beats store the
  // value plus this gap.
  EXPECT_LE(std::abs(std::stoi(value[1]) + std::stoi(drift[2])), 2) << run.out;
  fs::remove_all(data);
}

}  // namespace
