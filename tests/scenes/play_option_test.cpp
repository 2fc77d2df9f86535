// The play option window: stored states, the mirror/random exclusion, the close rules and keys.
#include <gtest/gtest.h>

#include "scenes/window_fixture.h"

namespace {

using loom::gameContext;
using nlohmann::json;
using windowtest::Input;

// A setting that was never stored, or is not a boolean, also reads as false, so an expected false
// does not prove that false was written.
bool stored(const char* setting) {
  auto v = gameContext().getSettingValue(setting);
  return v && v->is_boolean() && v->get<bool>();
}

// Which of the on button's two looks shows.
bool drawnOn(windowtest::WindowFixture& f, const std::string& setting) {
  // Child 0 is the look for on and child 1 the other; both are checked, so a button showing the
  // two at once does not count as on. A missing button gives false too.
  auto pair = f.node(setting + "_on");
  return pair && pair->children.at(0)->isVisible && !pair->children.at(1)->isVisible;
}

// Each TEST_P runs twice on a fresh fixture; press and closeBy take the parameter to act by taps
// or by keys.
class PlayOption : public ::testing::TestWithParam<Input> {
 protected:
  windowtest::WindowFixture f;
};

TEST_P(PlayOption, MirrorAndRandomExcludeEachOtherAndClapIsIndependent) {
  // Stored before the window opens, so the first check shows that the buttons are drawn from the
  // stored value.
  gameContext().setSettingValue("random", true);
  f.open(loom::playOption::renderPlayOption);
  EXPECT_TRUE(drawnOn(f, "random"));
  f.press("clapSound_on", GetParam());
  EXPECT_TRUE(stored("clapSound"));
  EXPECT_TRUE(stored("random"));

  f.press("mirror_on", GetParam());
  EXPECT_TRUE(stored("mirror"));
  EXPECT_FALSE(stored("random"));
  EXPECT_TRUE(drawnOn(f, "mirror"));
  EXPECT_FALSE(drawnOn(f, "random"));

  f.press("random_on", GetParam());
  EXPECT_TRUE(stored("random"));
  EXPECT_FALSE(stored("mirror"));
  EXPECT_FALSE(drawnOn(f, "mirror"));

  // Turning one off leaves the other off, and clap stays as it was.
  f.press("random_off", GetParam());
  EXPECT_FALSE(stored("random"));
  EXPECT_FALSE(stored("mirror"));
  EXPECT_TRUE(stored("clapSound"));
  f.press("preciseInput_on", GetParam());
  EXPECT_TRUE(stored("preciseInput"));
  EXPECT_TRUE(drawnOn(f, "preciseInput"));
}

TEST_P(PlayOption, CloseShutsTheGateCallsBackOnceAndLeavesTheGateToTheOpener) {
  f.open(loom::playOption::renderPlayOption);
  EXPECT_TRUE(gameContext().isOptionWindowOpened);
  f.closeBy(GetParam());
  EXPECT_FALSE(gameContext().gateOpen());
  EXPECT_EQ(f.backCalls(), 1);
  // The close is already under way, so neither this tap nor Escape may raise the count above 1.
  f.tap("close");  // while it fades
  f.key("escape");
  EXPECT_EQ(f.backCalls(), 1);
  EXPECT_TRUE(f.node("playOption"));
  f.h().runUntil(f.h().now() + 320);
  EXPECT_FALSE(f.node("playOption"));
  EXPECT_FALSE(gameContext().isOptionWindowOpened);
  // A further second shows that no late timer opens the gate again.
  f.h().runUntil(f.h().now() + 1000);
  EXPECT_FALSE(gameContext().gateOpen());
}

TEST_P(PlayOption, AClosedGateStopsTapsAndKeys) {
  f.open(loom::playOption::renderPlayOption);
  // Closed only after the window is up, so the presses below reach a window that is shown but must
  // ignore them.
  gameContext().isInputEnable = false;
  f.press("mirror_on", GetParam());
  f.press("close", GetParam());
  EXPECT_FALSE(stored("mirror"));
  EXPECT_EQ(f.backCalls(), 0);
  EXPECT_TRUE(f.node("playOption"));
}

INSTANTIATE_TEST_SUITE_P(ByTapsAndKeys, PlayOption, ::testing::Values(Input::Taps, Input::Keys),
                         windowtest::inputName);

TEST(PlayOptionWindow, FirstOpeningStoresFalseForEveryBlock) {
  windowtest::WindowFixture f;
  // Without this check a value left from before could make the one after opening pass.
  for (const char* s : {"clapSound", "mirror", "random", "preciseInput", "fastSlow"})
    ASSERT_FALSE(gameContext().getSettingValue(s)) << s;
  f.open(loom::playOption::renderPlayOption);
  for (const char* s : {"clapSound", "mirror", "random", "preciseInput", "fastSlow"})
    EXPECT_EQ(gameContext().getSettingValue(s), json(false)) << s;
}

TEST(PlayOptionWindow, UpAndDownWalkTheBlocksAndTheWindowTakesTheKeys) {
  windowtest::WindowFixture f;
  // The screen below has its own layer; while the window is open it hears nothing.
  int below = 0;
  auto base = loom::ui::pushLayer(f.screen());
  // Counts an Escape that gets past the window to the layer beneath.
  base->onBack = [&below] { ++below; };
  f.open(loom::playOption::renderPlayOption);
  f.key("down");  // shows the highlight on the first block
  EXPECT_TRUE(f.focusedOn("clapSound_on"));
  f.key("down");
  EXPECT_TRUE(f.focusedOn("mirror_on"));
  f.key("right");
  EXPECT_TRUE(f.focusedOn("mirror_off"));
  // From the mirror block the four steps are random, preciseInput, fastSlow and close.
  for (int i = 0; i < 4; ++i) f.key("down");
  EXPECT_TRUE(f.focusedOn("close"));
  f.key("up");
  EXPECT_TRUE(f.focusedOn("fastSlow_on"));
  f.key("return");
  EXPECT_TRUE(stored("fastSlow"));
  f.key("up");
  EXPECT_TRUE(f.focusedOn("preciseInput_on"));
  f.key("escape");
  EXPECT_EQ(below, 0);
  EXPECT_EQ(f.backCalls(), 1);
}

TEST(PlayOptionWindow, Screenshot) {
  windowtest::WindowFixture f;
  gameContext().setSettingValue("mirror", true);
  gameContext().setSettingValue("clapSound", true);
  f.open(loom::playOption::renderPlayOption);
  // The first down only shows the highlight on clapSound; the second moves it to mirror.
  f.key("down");
  f.key("down");
  f.shot("option_play_option");
}

}  // namespace
