// The note speed window: steps and bounds, the out-of-range stored value, the preview and its
// travel against the play's own.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "play/note_travel.h"
#include "play/play_scene_impl.h"
#include "scenes/window_fixture.h"

namespace {

using loom::gameContext;
using nlohmann::json;
using windowtest::Input;

std::string shown(windowtest::WindowFixture& f) {
  return f.node("speedValue")->text.text;
}

std::vector<engine::NodePtr> notes(windowtest::WindowFixture& f) {
  std::vector<engine::NodePtr> out;
  for (const auto& n : f.node("previewNotes")->children)
    if (!n->dead) out.push_back(n);
  return out;
}

class SpeedSetting : public ::testing::TestWithParam<Input> {
 protected:
  windowtest::WindowFixture f;
};

TEST_P(SpeedSetting, AStoredEightHundredShowsUntilTheFirstStepEitherWay) {
  for (const char* button : {"speedUp", "speedDown"}) {
    gameContext().setSettingValue("noteSpeed", 800);
    auto w = f.open(loom::speedSetting::renderPlayOption);
    EXPECT_EQ(shown(f), "800");
    EXPECT_EQ(gameContext().getSettingValue("noteSpeed"), json(800));
    f.press(button, GetParam());
    EXPECT_EQ(shown(f), "500") << button;
    EXPECT_EQ(gameContext().getSettingValue("noteSpeed"), json(500)) << button;
    w->view->removeSelf();
    f.h().runFrames(1);
  }
}

TEST_P(SpeedSetting, StepsOfTenStayWithinOneHundredAndFiveHundred) {
  gameContext().setSettingValue("noteSpeed", 490);
  f.open(loom::speedSetting::renderPlayOption);
  f.press("speedUp", GetParam());
  f.press("speedUp", GetParam());
  EXPECT_EQ(gameContext().getSettingValue("noteSpeed"), json(500));
  f.press("speedDown", GetParam());
  EXPECT_EQ(shown(f), "490");
  f.node("speedSetting")->removeSelf();
  gameContext().setSettingValue("noteSpeed", 100);
  f.open(loom::speedSetting::renderPlayOption);
  f.press("speedDown", GetParam());
  EXPECT_EQ(shown(f), "100");
  EXPECT_EQ(gameContext().getSettingValue("noteSpeed"), json(100));
}

TEST_P(SpeedSetting, UpAtFiveHundredStaysAndRestartsThePreviewFromItsFirstNote) {
  gameContext().setSettingValue("noteSpeed", 500);
  f.open(loom::speedSetting::renderPlayOption);
  f.h().runUntil(f.h().now() + 900);
  ASSERT_EQ(notes(f).size(), 2u);  // notes 0 and 1 (made at 0 and 1000 ms), none arrived yet
  f.press("speedUp", GetParam());
  EXPECT_EQ(gameContext().getSettingValue("noteSpeed"), json(500));
  auto fresh = notes(f);
  ASSERT_EQ(fresh.size(), 1u);
  // Note 0 of a reset: due 1000 + 500000 / 500 = 2000 ms after it.
  const double y = fresh[0]->worldTransform().apply({0, 0}).y;
  EXPECT_NEAR(y, 1200 - 2000 * 500.0 / 300, 500.0 / 300 * 3 * engine::kFrameMs);
}

TEST_P(SpeedSetting, CloseStopsThePreviewAndReopensTheGateAfterTheFade) {
  f.open(loom::speedSetting::renderPlayOption);
  f.h().runUntil(f.h().now() + 1500);
  f.closeBy(GetParam());
  EXPECT_FALSE(gameContext().gateOpen());
  EXPECT_EQ(f.backCalls(), 1);
  auto n = notes(f);
  ASSERT_FALSE(n.empty());
  const double before = n[0]->y;
  f.h().runFrames(5);
  EXPECT_EQ(n[0]->y, before);
  f.h().runUntil(f.h().now() + 200);
  EXPECT_FALSE(f.node("speedSetting"));
  EXPECT_FALSE(gameContext().isOptionWindowOpened);
  EXPECT_FALSE(gameContext().gateOpen());
  f.h().runUntil(f.h().now() + 320);
  EXPECT_TRUE(gameContext().gateOpen());
}

INSTANTIATE_TEST_SUITE_P(ByTapsAndKeys, SpeedSetting, ::testing::Values(Input::Taps, Input::Keys),
                         windowtest::inputName);

// The preview's notes move as far each frame as the play's notes do at the same setting, by
// the play field's own placement of a note.
TEST(SpeedSettingWindow, PreviewNotesTravelAtThePlaySpeedOfTheSameSetting) {
  for (int speed : {100, 200, 370, 500}) {
    windowtest::WindowFixture f;
    gameContext().setSettingValue("noteSpeed", speed);
    f.open(loom::speedSetting::renderPlayOption);
    f.h().runUntil(f.h().now() + 1000);
    auto n = notes(f);
    ASSERT_FALSE(n.empty());
    auto note = n.back();
    const double y0 = note->y, t0 = f.h().now();
    f.h().runFrames(6);
    ASSERT_FALSE(note->dead);
    const double travelled = note->y - y0, elapsed = f.h().now() - t0;
    // The play: noteSpeed_ is taken from the setting the same way, factor 100 %.
    const double rate = loom::noteUnitsPerMs(speed);
    const double hit = 1e6;
    const double play =
        loom::noteFieldY(hit, t0 + elapsed, rate, 100) - loom::noteFieldY(hit, t0, rate, 100);
    EXPECT_NEAR(travelled, play, 1e-6) << speed;
    EXPECT_NEAR(travelled / elapsed, speed / 300.0, 1e-9) << speed;
  }
}

TEST(SpeedSettingWindow, TheWindowGoingWithItsScreenEndsThePreview) {
  windowtest::WindowFixture f;
  f.open(loom::speedSetting::renderPlayOption);
  const size_t before = f.h().engine().frameListeners().size();
  f.screen()->removeSelf();
  f.h().runFrames(3);
  EXPECT_LT(f.h().engine().frameListeners().size(), before);
}

TEST(SpeedSettingWindow, Screenshot) {
  windowtest::WindowFixture f;
  gameContext().setSettingValue("noteSpeed", 250);
  f.open(loom::speedSetting::renderPlayOption);
  f.h().runUntil(f.h().now() + 3300);
  f.key("down");
  f.shot("option_note_speed");
}

}  // namespace
