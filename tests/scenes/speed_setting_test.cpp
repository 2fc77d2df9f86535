// The note speed window: steps and bounds, the out-of-range stored value, the preview and its
// travel against the play's own.
#include <gtest/gtest.h>

#include <map>

#include "engine/engine.h"
#include "play/play_scene.h"
#include "scenes/window_fixture.h"

namespace {

using loom::gameContext;
using nlohmann::json;
using windowtest::Input;

std::string shown(windowtest::WindowFixture& f) {
  return f.node("speedValue")->text.text;
}

// Removed notes can still hang among the children, so the dead ones are left out; the rest keep
// child order, which puts the last added at the back.
std::vector<engine::NodePtr> notes(windowtest::WindowFixture& f) {
  std::vector<engine::NodePtr> out;
  for (const auto& n : f.node("previewNotes")->children)
    if (!n->dead) out.push_back(n);
  return out;
}

class SpeedSetting : public ::testing::TestWithParam<Input> {
 protected:
  // Built anew for each test instance, so no window carries over from one test to the next.
  windowtest::WindowFixture f;
};

TEST_P(SpeedSetting, AStoredEightHundredShowsUntilTheFirstStepEitherWay) {
  for (const char* button : {"speedUp", "speedDown"}) {
    // Stored afresh on each pass, because the step of the pass before has already written 500.
    gameContext().setSettingValue("noteSpeed", 800);
    auto w = f.open(loom::speedSetting::renderPlayOption);
    EXPECT_EQ(shown(f), "800");
    // Opening only shows the out-of-range value and must not rewrite it. The first step brings it
    // into range: 800 + 10 and 800 - 10 both lie above 500, so either button lands on 500.
    EXPECT_EQ(gameContext().getSettingValue("noteSpeed"), json(800));
    f.press(button, GetParam());
    EXPECT_EQ(shown(f), "500") << button;
    EXPECT_EQ(gameContext().getSettingValue("noteSpeed"), json(500)) << button;
    // The old window has to be gone before the next pass opens another, or two nodes would carry
    // the name speedValue.
    w->view->removeSelf();
    f.h().runFrames(1);
  }
}

TEST_P(SpeedSetting, StepsOfTenStayWithinOneHundredAndFiveHundred) {
  // 490 + 10 reaches the upper bound, the second press stays there, and one step down gives 490
  // again. At the other end 100 - 10 would be 90, which is held at 100.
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
  // The value cannot change here, yet the press still resets the preview: the two notes under way
  // give place to a single new one.
  f.press("speedUp", GetParam());
  EXPECT_EQ(gameContext().getSettingValue("noteSpeed"), json(500));
  auto fresh = notes(f);
  ASSERT_EQ(fresh.size(), 1u);
  // Note 0 of a reset: due 1000 + 500000 / 500 = 2000 ms after it.
  const double y = fresh[0]->worldTransform().apply({0, 0}).y;
  // Speed 500 moves a note 500 / 300 = 1.67 px per ms, so 2000 ms before it is due it stands 3333
  // px above the line at 1200, at about -2133. The tolerance is three frames of that travel, for
  // the frames that pass around the press.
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
  // Read once the close has begun: the notes are still in the tree while the window fades, but
  // they must no longer move.
  const double before = n[0]->y;
  f.h().runFrames(5);
  EXPECT_EQ(n[0]->y, before);
  f.h().runUntil(f.h().now() + 200);
  EXPECT_FALSE(f.node("speedSetting"));
  EXPECT_FALSE(gameContext().isOptionWindowOpened);
  // The window and its flag go first and the gate follows later, so input stays shut for a while
  // after the window has disappeared.
  EXPECT_FALSE(gameContext().gateOpen());
  f.h().runUntil(f.h().now() + 320);
  EXPECT_TRUE(gameContext().gateOpen());
}

INSTANTIATE_TEST_SUITE_P(ByTapsAndKeys, SpeedSetting, ::testing::Values(Input::Taps, Input::Keys),
                         windowtest::inputName);

// y of every drawn note-sized image under `root` (note.png is 120 × 40), by node.
void collectY(const engine::NodePtr& root, std::map<const engine::Node*, double>& out) {
  for (const auto& c : root->children) {
    if (c->kind == engine::NodeKind::Image && c->width == 120 && c->height == 40)
      out[c.get()] = c->worldTransform().apply({0, 0}).y;
    collectY(c, out);
  }
}

// An empty scene, registered under the other scene names that playTravel sets up beside the play.
class Sink : public engine::Scene {};

// How far the one moving note of a real play travels in `frames` frames at `speed`.
double playTravel(int speed, int frames) {
  loomtest::TempDir dir{"loom-speed"};
  loom::resetGameContext();
  loomtest::Headless h(3);
  for (const char* n : {"result", "musicSelect"})
    h.engine().scenes().registerScene(n, [] { return std::make_unique<Sink>(); });
  h.engine().scenes().registerScene("playScene", loom::makePlayScene);
  gameContext().fonts.resolve();
  gameContext().checkSettingFile();
  gameContext().setSettingValue("noteSpeed", speed);
  // At 120 BPM a four-beat measure lasts 4 × 500 = 2000 ms, so the object opening measure 002
  // follows two whole measures and falls at 4000 ms.
  const std::string chart = dir.path() + "/c.bms";
  // One lane-1 note at 4000 ms.
  EXPECT_TRUE(engine::files::writeFile(
      chart,
      "#PLAYER 1\n#BPM 120\n\n*---------------------- MAIN DATA FIELD\n#00001:0A\n#00211:01\n"));
  loom::setPlaySceneOverrides({.chartFile = chart, .musicDurationMs = 6000});
  auto& pd = gameContext().playData;
  pd = {};
  pd.trackName = "c";
  pd.level = "01";
  pd.bpm = 120;
  pd.judgeMode = 1;
  pd.gaugeMode = 1;
  pd.lvCursor = 1;
  h.engine().scenes().gotoScene("playScene");
  h.runUntil(h.now() + 3500 + 3000);  // play clock about 3000: the note is on its way
  std::map<const engine::Node*, double> before, after;
  auto stage = h.engine().stage().shared_from_this();
  collectY(stage, before);
  h.runFrames(frames);
  collectY(stage, after);
  // The overrides are global and would otherwise reach the next play that is started.
  loom::setPlaySceneOverrides({});
  // Only nodes present in both samples with a changed y count, which drops still images of the
  // same size and notes that appeared in between.
  std::vector<double> moved;
  for (const auto& [n, y] : after)
    if (before.contains(n) && before[n] != y) moved.push_back(y - before[n]);
  // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning void; the
  // empty case is therefore handled again in the return.
  EXPECT_EQ(moved.size(), 1u) << speed;
  return moved.empty() ? 0 : moved[0];
}

TEST(SpeedSettingWindow, PreviewNotesTravelAsARealPlaysNoteAtTheSameSetting) {
  // Both bounds and 300, where a note travels exactly 1 px per ms.
  for (int speed : {100, 300, 500}) {
    double preview = 0;
    {
      // The inner scope destroys this fixture before playTravel resets the context and starts a
      // second engine.
      windowtest::WindowFixture f;
      gameContext().setSettingValue("noteSpeed", speed);
      f.open(loom::speedSetting::renderPlayOption);
      f.h().runUntil(f.h().now() + 1000);
      auto note = notes(f).back();
      const double y0 = note->y;
      f.h().runFrames(4);
      preview = note->y - y0;
    }
    // The play judges in whole microseconds; the preview does not need to.
    EXPECT_NEAR(preview, playTravel(speed, 4), 1e-3) << speed;
    // Two notes standing still would agree as well, so the travel must also be downward.
    EXPECT_GT(preview, 0);
  }
}

TEST(SpeedSettingWindow, TheWindowGoingWithItsScreenEndsThePreviewAndIsNoLongerOpen) {
  windowtest::WindowFixture f;
  f.open(loom::speedSetting::renderPlayOption);
  const size_t before = f.h().engine().frameListeners().size();
  EXPECT_TRUE(gameContext().isOptionWindowOpened);
  // Takes away the parent screen without closing the window, so the clean-up has to come from the
  // window's removal and not from its close button.
  f.screen()->removeSelf();
  f.h().runFrames(3);
  EXPECT_LT(f.h().engine().frameListeners().size(), before);
  EXPECT_FALSE(gameContext().isOptionWindowOpened);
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
