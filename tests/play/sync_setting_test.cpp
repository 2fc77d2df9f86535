// The sync window: step buttons and their bounds, the tap test against the shipped sync chart
// (beats at 2000, 2500, 3000 and 3500 ms), the close rules and the first-visit help.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/log.h"
#include "play/sync_value.h"
#include "scenes/window_fixture.h"

namespace {

using loom::gameContext;
using nlohmann::json;
using windowtest::Input;

constexpr double kBeats[] = {2000, 2500, 3000, 3500};
constexpr double F = engine::kFrameMs;

std::optional<json> sync() {
  return gameContext().getSettingValue("sync");
}

class Sync : public ::testing::TestWithParam<Input> {
 protected:
  windowtest::WindowFixture f;
  double startAt = 0;

  void SetUp() override {
    gameContext().setSettingValue("sync", 0);
    gameContext().createDocFile("sceneTutorial_syncSetting");  // the help is tested on its own
    f.open(loom::syncSetting::renderPlayOption);
  }
  // Opens the tap test and starts it; the test's clock starts at the moment of a key press, or
  // on the frame a tap is released (a release carries no moment of its own).
  void startTest() {
    f.press("touchSetting", GetParam());
    ASSERT_TRUE(f.node("start")->effectivelyVisible());
    const double before = f.h().now();
    f.press("start", GetParam());
    // tap(): began at the next frame, released one later, then a frame more; keys: the key's
    // moment is a millisecond after the call.
    startAt = GetParam() == Input::Keys ? before + 1 : f.h().now() - F;
  }
  // Presses the tap button `ms` away from beat `k` (0-based): the press is taken at the
  // device's moment, not at the frame that delivers it.
  void hitBeat(int k, double ms) {
    const double at = startAt + 2000 + kBeats[k] + ms;
    if (GetParam() == Input::Taps) {
      auto tap = f.node("tap");
      const auto c = tap->worldTransform().apply({0, 0});
      f.h().backend().tap(at, c.x, c.y);
    } else {
      f.h().backend().pressKey(at, "return");
    }
  }
  void runTestToTheEnd() { f.h().runUntil(startAt + 3500 + 4000 + 2 * F); }
  std::string slot(int i) { return f.node("slot" + std::to_string(i))->text.text; }
};

TEST_P(Sync, PlusOneHundredSixTimesFromZeroStopsAtFiveHundred) {
  for (int i = 0; i < 6; ++i) f.press("step_p100", GetParam());
  EXPECT_EQ(sync(), json(500));
  EXPECT_EQ(f.node("syncValue")->text.text, "500");
  f.press("step_m1", GetParam());
  EXPECT_EQ(sync(), json(499));
  gameContext().setSettingValue("sync", -450);
  f.press("step_m100", GetParam());
  EXPECT_EQ(sync(), json(-500));
}

TEST_P(Sync, TapsFortyLateStoreFortyAndShowEachDeviation) {
  engine::LogCapture logs;
  startTest();
  for (int k = 0; k < 4; ++k) hitBeat(k, 40);
  f.h().runUntil(startAt + 2000 + kBeats[1] + 200);
  EXPECT_EQ(slot(1), "40");
  EXPECT_EQ(slot(2), "40");
  EXPECT_EQ(slot(3), "");
  runTestToTheEnd();
  EXPECT_EQ(sync(), json(40));
  EXPECT_TRUE(logs.contains("Sync Value : 40"));
  EXPECT_EQ(f.node("syncValue")->text.text, "40");
}

TEST_P(Sync, EarlyTapsStoreANegativeOffset) {
  startTest();
  for (int k = 0; k < 4; ++k) hitBeat(k, -40);
  runTestToTheEnd();
  EXPECT_EQ(sync(), json(-40));
}

// Beats are 500 apart: a tap belongs to the nearest beat within half of that, never to one
// already passed, so a skipped beat counts as missed and a bounce is no tap.
TEST_P(Sync, EachTapBelongsToTheNearestBeatWithinHalfABeat) {
  const struct {
    const char* what;
    std::vector<std::pair<int, double>> taps;  // (beat, ms from it)
    std::array<const char*, 4> slots;
    int stored;
  } cases[] = {
      {"first beat skipped", {{1, 0}, {2, 0}, {3, 0}}, {"0", "0", "0", "0"}, 0},
      {"a bounce after each tap",
       {{0, 20}, {0, 130}, {1, 20}, {1, 130}, {2, 20}, {3, 20}},
       {"20", "20", "20", "20"},
       20},
      {"nearer the next beat than its own",
       {{1, -240}, {2, 0}, {3, 0}},
       {"0", "-240", "0", "0"},
       -60},
      {"far early: before any window",
       {{0, -260}, {0, 0}, {1, 0}, {2, 0}, {3, 0}},
       {"0", "0", "0", "0"},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gameContext().setSettingValue("sync", 77);
    startTest();
    for (const auto& [k, ms] : c.taps) hitBeat(k, ms);
    runTestToTheEnd();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(slot(i + 1), c.slots[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(sync(), json(c.stored));
    f.h().runUntil(f.h().now() + 600);
    f.closeBy(GetParam(), 3);  // back to the step buttons for the next case
  }
}

TEST_P(Sync, NoTapsStoreZeroAndEveryBeatCountsAsMissed) {
  gameContext().setSettingValue("sync", 120);
  startTest();
  runTestToTheEnd();
  EXPECT_EQ(sync(), json(0));
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(slot(i), "0");
}

TEST_P(Sync, ASecondTapIsIgnoredUntilTheNextBeatsWindowOpens) {
  startTest();
  hitBeat(0, -100);  // recorded
  hitBeat(0, -50);   // nearest to the beat just recorded: ignored
  for (int k = 1; k < 4; ++k) hitBeat(k, 0);
  runTestToTheEnd();
  EXPECT_EQ(slot(1), "-100");
  EXPECT_EQ(slot(2), "0");
  EXPECT_EQ(sync(), json(-25));
}

TEST_P(Sync, CloseLeavesTheTapTestFirstAndIsDeadWhileATestRuns) {
  auto close = [&] { f.closeBy(GetParam(), 3); };
  startTest();
  f.h().runUntil(startAt + 1000);
  EXPECT_FALSE(f.node("close")->effectivelyVisible());
  close();
  EXPECT_EQ(f.backCalls(), 0);
  EXPECT_TRUE(f.node("tap")->effectivelyVisible());
  runTestToTheEnd();
  f.h().runUntil(f.h().now() + 600);
  close();  // out of the tap test, back to the step buttons
  EXPECT_EQ(f.backCalls(), 0);
  EXPECT_FALSE(f.node("tap")->effectivelyVisible());
  EXPECT_TRUE(f.node("step_p1")->effectivelyVisible());
  close();  // and the window closes
  EXPECT_EQ(f.backCalls(), 1);
  EXPECT_FALSE(gameContext().gateOpen());
  f.h().runUntil(f.h().now() + 200);
  EXPECT_FALSE(f.node("syncSetting"));
  EXPECT_FALSE(gameContext().isOptionWindowOpened);
  f.h().runUntil(f.h().now() + 320);
  EXPECT_TRUE(gameContext().gateOpen());
}

INSTANTIATE_TEST_SUITE_P(ByTapsAndKeys, Sync, ::testing::Values(Input::Taps, Input::Keys),
                         windowtest::inputName);

TEST(SyncValue, TheMeanOfTheDeviationsRoundsDown) {
  const struct {
    std::array<double, 4> deviations;
    int stored;
  } cases[] = {
      {{40, 40, 40, 40}, 40},        {{-40, -40, -40, -40}, -40}, {{10, 11, 11, 11}, 10},
      {{-3, -2, -2, -2}, -3},        {{0, 0, 0, 0}, 0},           {{500, 500, 500, 499}, 499},
      {{50 - 1e-9, 50, 50, 50}, 50},
  };
  for (const auto& c : cases) {
    std::array<double, 4> recorded;
    for (int i = 0; i < 4; ++i) recorded[i] = kBeats[i] + c.deviations[i];
    EXPECT_EQ(loom::syncSetting::syncValueOf(recorded, kBeats), c.stored)
        << c.deviations[0] << " " << c.deviations[1];
  }
}

TEST(SyncWindow, TheFirstTapTestShowsTheHelpWhichTakesTheKeys) {
  windowtest::WindowFixture f;
  f.open(loom::syncSetting::renderPlayOption);
  f.tap("touchSetting");
  auto help = windowtest::find(f.h().engine().stage().shared_from_this(), "sceneTutorial");
  ASSERT_TRUE(help);
  for (int page = 0; page < 4; ++page) {
    f.h().runUntil(f.h().now() + 1600);
    f.key("return");
  }
  f.h().runUntil(f.h().now() + 1000);
  EXPECT_TRUE(help->dead);
  EXPECT_TRUE(gameContext().isDocExists("sceneTutorial_syncSetting"));
  EXPECT_TRUE(f.node("start")->effectivelyVisible());  // Enter went to the help, not the test

  // The second visit goes straight to the tap test.
  f.tap("close");
  f.tap("touchSetting");
  EXPECT_FALSE(windowtest::find(f.h().engine().stage().shared_from_this(), "sceneTutorial"));
}

TEST(SyncWindow, ArrowsWalkTheStepColumnsAndEnterOpensTheTapTestOnItsStartButton) {
  windowtest::WindowFixture f;
  gameContext().createDocFile("sceneTutorial_syncSetting");
  f.open(loom::syncSetting::renderPlayOption);
  f.key("down");
  EXPECT_TRUE(f.focusedOn("step_p1"));
  const std::pair<const char*, const char*> walk[] = {
      {"down", "step_p10"},     {"right", "step_m10"}, {"down", "step_m100"},
      {"down", "touchSetting"}, {"down", "close"},     {"up", "touchSetting"},
  };
  for (const auto& [k, to] : walk) {
    f.key(k);
    EXPECT_TRUE(f.focusedOn(to)) << k << " to " << to;
  }
  f.key("return");
  EXPECT_TRUE(f.node("tap")->effectivelyVisible());
  EXPECT_TRUE(f.focusedOn("start"));
  f.key("up");
  EXPECT_TRUE(f.focusedOn("tap"));  // hidden step buttons are skipped
}

TEST(SyncWindow, GoingWithItsScreenMidTestStopsTheTestMusic) {
  windowtest::WindowFixture f;
  gameContext().createDocFile("sceneTutorial_syncSetting");
  f.open(loom::syncSetting::renderPlayOption);
  f.tap("touchSetting");
  f.tap("start");
  f.h().runUntil(f.h().now() + 2500);
  auto& audio = f.h().engine().audio();
  ASSERT_TRUE(audio.isPlaying(3));
  f.screen()->removeSelf();
  f.h().runFrames(2);
  EXPECT_FALSE(audio.isPlaying(3));
  EXPECT_FALSE(gameContext().isOptionWindowOpened);
}

TEST(SyncWindow, Screenshots) {
  windowtest::WindowFixture f;
  gameContext().setSettingValue("sync", 12);
  gameContext().createDocFile("sceneTutorial_syncSetting");
  f.open(loom::syncSetting::renderPlayOption);
  f.key("down");
  f.shot("option_sync_buttons");
  f.tap("touchSetting");
  f.shot("option_sync_tap_ready");
  f.tap("start");
  const double startAt = f.h().now() - F;
  auto tap = f.node("tap");
  const auto c = tap->worldTransform().apply({0, 0});
  f.h().backend().tap(startAt + 4000 + 2 * F, c.x, c.y);
  f.h().backend().tap(startAt + 4500 - 4 * F, c.x, c.y);
  f.h().runUntil(startAt + 4500 + 250);
  f.shot("option_sync_tap_test");
}

}  // namespace
