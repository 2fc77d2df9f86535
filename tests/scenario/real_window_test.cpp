// The game in a real X window (Xvfb, no GPU) against the reference server, driven by an input
// script through SDL's event queue: it plays, takes the scripted key, quits when told, and
// stays inside its memory budget; and a new player's whole first session runs there on a fixed
// step, as it does headless. Skipped where there is no xvfb-run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "app/input_script.h"
#include "engine/engine.h"
#include "engine/io/files.h"
#include "support/first_session.h"
#include "support/run_command.h"
#include "support/server_process.h"

namespace fs = std::filesystem;

namespace {

TEST(RealWindow, AScriptedPlayUnderXvfbTakesItsKeysAndStaysInsideItsMemory) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run";
  if (!fs::exists(fs::path(LOOM_TEST_SERVER_ROOT) / "DataDownload")) GTEST_SKIP() << "no content";
  const std::string data = loom::test::makeTempDir("loom-window");
  loom::test::ServerProcess server({"--root", LOOM_TEST_SERVER_ROOT});
  ASSERT_TRUE(server.ok()) << server.error();
  // The play is up well before 8 s of the engine clock; "1" raises the speed factor.
  const std::string script = data + "/inputs.txt";
  ASSERT_TRUE(engine::files::writeFile(script, "8000 press 1\n9000 quit\n"));
  // The suite runs with SDL's dummy video driver; this one wants the X window.
  const auto run = loomtest::runCommand(
      "xvfb-run -a -s '-screen 0 720x1280x24' env -u SDL_VIDEODRIVER " +
      std::string(LOOM_TEST_BINARY_DIR) + "/tenvra-loom --windowed --stats --frames 3000" +
      " --data-dir " + data + " --server http://127.0.0.1 --server-port " +
      std::to_string(server.port()) + " --resource-server " + server.baseUrl() +
      " --play startingpoint --diff 1 --inputs " + script + " 2>&1");
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find("playScene called."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Speed Factor increased 5% (105%)"), std::string::npos) << run.out;
  // The scripted quit ends the run long before its frame limit.
  std::smatch m;
  const std::regex last(R"(stats: (\d+) frames,.*draw calls (\d+), .*resident ([0-9.]+) MB)");
  ASSERT_TRUE(std::regex_search(run.out, m, last)) << run.out;
  EXPECT_LT(std::stoi(m[1]), 3000);
  EXPECT_GT(std::stoi(m[2]), 10);
#ifndef LOOM_TEST_SANITIZED
  // The sanitizers' shadow memory doubles what a process holds: the budget is the real build's.
  EXPECT_LE(std::stod(m[3]), 150.0) << run.out;
#endif
  fs::remove_all(data);
}

// The same script and checks as the headless first session, through SDL's window, renderer,
// event queue and audio device; only the clock is stepped, so ~11 minutes of play take far less.
// Drawing all 39,300 frames in software costs about 5 ms each, nearly four minutes on two
// cores; one frame in four still puts every screen of the session through the renderer.
TEST(RealWindow, ANewPlayersFirstSessionOnAFixedStep) {
  const bool display = std::getenv("DISPLAY") && *std::getenv("DISPLAY");
  if (!display && std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no DISPLAY and no xvfb-run (tools/setup.sh installs xvfb)";
  if (!fs::exists(fs::path(LOOM_TEST_SERVER_ROOT) / "DataDownload")) GTEST_SKIP() << "no content";
#ifdef LOOM_TEST_SANITIZED
  GTEST_SKIP() << "tens of thousands of frames drawn in software: the real build's test";
#endif
  // The suite runs with SDL's dummy video driver; this one wants the X window. A screen tall
  // enough for the whole 720 x 1280 window spares every frame a scaling.
  const std::string launch = std::string(display ? "" : "xvfb-run -a -s '-screen 0 800x1440x24' ") +
                             "env -u SDL_VIDEODRIVER " + LOOM_TEST_BINARY_DIR +
                             "/tenvra-loom --windowed --fixed-step --draw-every 4 --stats";
  std::string out;
  ASSERT_NO_FATAL_FAILURE(loom::test::playFirstSession(launch, &out));
  EXPECT_EQ(out.find("Audio device unavailable"), std::string::npos) << out;
  // Exactly one frame of clock per frame, up to the script's quit: real time never leaked in.
  const loom::InputScript script = loom::loadInputScript(loom::test::firstSessionScript());
  ASSERT_TRUE(script.ok()) << script.error;
  double quitAt = -1;
  for (const auto& e : script.events)
    if (e.kind == loom::ScriptEvent::Kind::Quit) quitAt = e.time;
  ASSERT_GT(quitAt, 0);
  // The line at exit is the last one; those every 10 s come before it.
  const std::regex line(R"(stats: (\d+) frames,.*draw calls (\d+), )");
  std::smatch m;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator();
       ++it)
    m = *it;
  ASSERT_FALSE(m.empty()) << out;
  EXPECT_EQ(std::stoll(m[1]), std::llround(std::ceil(quitAt / engine::kFrameMs - 1e-6))) << out;
  EXPECT_GT(std::stoi(m[2]), 10);
}

}  // namespace
