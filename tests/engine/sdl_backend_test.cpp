// The window backend under SDL's dummy video driver: scripted input goes through SDL's event
// queue and comes back as the engine's keys and touches, positions through the letterbox.
#include "engine/sdl/sdl_backend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/engine.h"

namespace {

using engine::kFrameMs;

TEST(SdlBackendScript, KeysTouchesAndQuitArriveAtTheirTimesThroughSdl) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);  // CTest sets it; a plain run gets it here
  engine::SdlBackend b;
  ASSERT_TRUE(b.ok());
  b.pressKey(100, "d");
  b.key(100, "enter", "down");
  b.tap(100, 360, 640);
  b.touch(100, 7, "began", 90, 1200);
  b.key(150, "f11", "down");  // the window's own key: toggles full screen, never reaches the game
  b.requestQuit(200);

  engine::BackendEvents early = b.pollEvents(99);
  EXPECT_TRUE(early.keys.empty());
  EXPECT_TRUE(early.touches.empty());

  engine::BackendEvents first = b.pollEvents(100);
  ASSERT_EQ(first.keys.size(), 2u);
  EXPECT_EQ(first.keys[0].keyName, "d");
  EXPECT_EQ(first.keys[0].phase, "down");
  EXPECT_EQ(first.keys[1].keyName, "enter");
  ASSERT_EQ(first.touches.size(), 2u);
  // Window pixels are coarser than logical units when the window is smaller than the screen.
  EXPECT_EQ(first.touches[0].phase, "began");
  EXPECT_NEAR(first.touches[0].x, 360, 2);
  EXPECT_NEAR(first.touches[0].y, 640, 2);
  EXPECT_EQ(first.touches[1].phase, "began");
  EXPECT_NEAR(first.touches[1].x, 90, 2);
  EXPECT_NEAR(first.touches[1].y, 1200, 2);
  EXPECT_NE(first.touches[1].id, first.touches[0].id);
  EXPECT_FALSE(first.quit);

  engine::BackendEvents next = b.pollEvents(100 + kFrameMs);
  ASSERT_EQ(next.keys.size(), 1u);
  EXPECT_EQ(next.keys[0].phase, "up");
  ASSERT_EQ(next.touches.size(), 1u);
  EXPECT_EQ(next.touches[0].phase, "ended");

  EXPECT_TRUE(b.pollEvents(150).keys.empty());
  EXPECT_TRUE(b.pollEvents(200).quit);
}

TEST(SdlBackendScript, AFixedStepMovesTheClockOneFrameAFrameWhateverTheFrameTook) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  engine::SdlBackend b({.fixedStep = true});
  ASSERT_TRUE(b.ok());
  EXPECT_TRUE(b.fixedStep());
  b.pressKey(3 * kFrameMs, "d");
  for (int frame = 1; frame <= 3; ++frame) {
    const double now = b.beginFrame();
    EXPECT_DOUBLE_EQ(now, frame * kFrameMs);
    // Slow work within a frame moves no clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_DOUBLE_EQ(b.currentTime(), now);
    const engine::BackendEvents events = b.pollEvents(now);
    ASSERT_EQ(events.keys.size(), frame == 3 ? 1u : 0u);
    // Stamped on the frame's clock, not SDL's real one.
    if (frame == 3) {
      EXPECT_DOUBLE_EQ(events.keys[0].stamp.value_or(-1), now);
    }
  }
}

}  // namespace
