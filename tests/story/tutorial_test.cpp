// The tutorial: the opening conversation, the tutorial play with the guide's forced overlay
// driven by the chart markers, the marker file and the closing conversation.
#include "story/tutorial.h"
#include "app/game_context.h"
#include "content/text_table.h"
#include "engine/log.h"
#include "play/play_scene.h"
#include "play/play_scene_impl.h"
#include "story/story_data.h"
#include "story/story_fixture.h"
#include "story/story_scenes.h"
#include "story/tutorial_summary.h"

namespace {

using loom::gameContext;

// The guide's overlay wherever it lies (in the play, over the screen).
engine::NodePtr overlay(const engine::Node& n) {
  for (const auto& c : n.children) {
    if (c->dead) continue;
    if (c->name == "tiko") return c;
    if (auto f = overlay(*c)) return f;
  }
  return nullptr;
}
engine::NodePtr child(const engine::NodePtr& n, const std::string& name) {
  if (!n) return nullptr;
  for (const auto& c : n->children) {
    if (c->name == name) return c;
    if (auto f = child(c, name)) return f;
  }
  return nullptr;
}

class TutorialTest : public storytest::StoryTest {
 protected:
  void SetUp() override {
    StoryTest::SetUp();
    sinks({"storyMode"});
    auto& s = h->engine().scenes();
    s.registerScene("story.tutorial.tutorial", loom::makeTutorialScene);
    s.registerScene("story.tutorial.tutorial_2", loom::makeTutorialClosingScene);
    s.registerScene("playScene", loom::makePlayScene);
    loom::storyData::overrideModule("story.dialogue.tutorial.tutorial",
                                    storytest::fixture("tutorial.json"));
  }
  // Skips the opening and runs the play until the first marker has opened the overlay.
  engine::NodePtr playUntilTheOverlay() {
    h->engine().scenes().gotoScene("story.tutorial.tutorial");
    wait(500);
    tap(605, 930);
    if (!reach("playScene", 8000)) return nullptr;
    engine::NodePtr view;
    for (int i = 0; i < 6000 && !view; ++i) {
      h->runFrames(1);
      view = overlay(h->engine().stage());
    }
    return view;
  }
  loom::PlayScene& play() {
    return dynamic_cast<loom::PlayScene&>(*h->engine().scenes().find("playScene"));
  }
  // Runs until the scene is current, at most `ms`.
  bool reach(const std::string& scene, double ms) {
    const double end = h->now() + ms;
    while (current() != scene && h->now() < end) h->runFrames(10);
    return current() == scene;
  }
};

TEST_F(TutorialTest, SkippingTheOpeningStartsThePlayAndTheMarkersDriveAForcedOverlay) {
  EXPECT_FALSE(gameContext().isDocExists("tutorial"));
  h->engine().scenes().gotoScene("story.tutorial.tutorial");
  wait(500);
  tap(605, 930);
  ASSERT_TRUE(reach("playScene", 8000));
  const auto& pd = gameContext().playData;
  EXPECT_EQ(pd.isEvent, "tutorialGame");
  EXPECT_EQ(pd.bpm, 108);
  EXPECT_EQ(pd.level, "00");
  EXPECT_EQ(pd.judgeMode, 1);
  EXPECT_EQ(pd.diffIndex, 1);
  EXPECT_EQ(pd.gaugeMode, 1);
  EXPECT_EQ(pd.lvCursor, 1);
  EXPECT_EQ(pd.onComplete, "story.tutorial.tutorial_2");
  ASSERT_TRUE(pd.event);
  EXPECT_EQ(pd.event->size(), 30u);

  // The first marker opens the overlay on line 1 of episode 2.
  engine::NodePtr view;
  for (int i = 0; i < 6000 && !view; ++i) {
    h->runFrames(1);
    view = overlay(h->engine().stage());
  }
  ASSERT_TRUE(view) << "no marker opened the overlay";
  auto skip = child(view, "skip");
  ASSERT_TRUE(skip);
  EXPECT_FALSE(skip->isVisible);
  wait(600);
  auto text = child(view, "dialogueText");
  const std::string first = text->text.text;
  EXPECT_EQ(first, "One, the first line of the fixture.");
  tap(360, 500);
  tap(605, 930);
  EXPECT_EQ(text->text.text, first);
  EXPECT_FALSE(view->dead);

  // The end of the play ends the overlay and opens the closing scene, which marks the tutorial.
  ASSERT_TRUE(reach("story.tutorial.tutorial_2", 200000));
  EXPECT_TRUE(view->dead);
  EXPECT_TRUE(gameContext().isDocExists("tutorial"));

  // The guide's "let's see how you did" leads to what happened: nothing was pressed, every
  // note is RED, and the remark says so; its button leads on to the closing conversation.
  wait(900);
  auto summary =
      child(h->engine().scenes().find("story.tutorial.tutorial_2")->view, "tutorialSummary");
  ASSERT_TRUE(summary);
  const auto judge = gameContext().playData.judge.value();
  EXPECT_GT(judge[loom::RED], 0);
  EXPECT_EQ(child(summary, "blue")->text.text, "0");
  EXPECT_EQ(child(summary, "red")->text.text, std::to_string(judge[loom::RED]));
  EXPECT_EQ(child(summary, "summaryRemark")->text.text,
            loom::tsvParser::getString("tutorial_result_none"));
  EXPECT_FALSE(overlay(h->engine().stage()));
  tap(360, gameContext().buttonPosY);
  wait(1000);
  EXPECT_TRUE(summary->dead);
  ASSERT_TRUE(overlay(h->engine().stage()));
  wait(500);
  tap();
  wait(350);
  tap();
  ASSERT_TRUE(reach("storyMode", 8000));
}

TEST_F(TutorialTest, TheSummaryGoesOnByKeyAndItsRemarkFollowsThePlay) {
  struct Case {
    loom::PerGrade<int> judge;
    const char* rate;
    const char* remark;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 40}, "00.00", "tutorial_result_none"},
      {{0, 0, 0, 1, 39}, "00.82", "tutorial_result_practice"},
      {{0, 20, 10, 0, 10}, "62.50", "tutorial_result_good"},
      {{0, 38, 2, 0, 0}, "97.50", "tutorial_result_great"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remark);
    auto pd = loom::tutorial::playRequest();
    pd.judge = c.judge;
    pd.rate = c.rate;
    pd.isFinished = true;
    gameContext().playData = pd;
    EXPECT_EQ(loom::tutorialSummary::remarkKey(pd), c.remark);
  }
  h->engine().scenes().gotoScene("story.tutorial.tutorial_2");
  wait(1500);
  ASSERT_TRUE(
      child(h->engine().scenes().find("story.tutorial.tutorial_2")->view, "tutorialSummary"));
  key("return");
  wait(1000);
  EXPECT_TRUE(overlay(h->engine().stage()));
}

// With the guide's overlay up, the pause menu still takes keys and taps; the play resumes both
// ways and runs to the closing conversation.
TEST_F(TutorialTest, ThePausedTutorialPlayResumesByKeysAndByTapAndGoesOn) {
  ASSERT_TRUE(playUntilTheOverlay());
  key("q");
  wait(400);
  ASSERT_TRUE(play().pauseMenuOpen());
  key("return");  // resume has the focus
  wait(3 * loom::kCountInStepMs + 100);
  EXPECT_FALSE(play().isPaused());
  h->backend().loseFocus(h->now() + 1);
  wait(400);
  ASSERT_TRUE(play().pauseMenuOpen());
  tap(360, 440);  // resume, under the overlay's touch area before
  wait(3 * loom::kCountInStepMs + 100);
  EXPECT_FALSE(play().isPaused());
  ASSERT_TRUE(reach("story.tutorial.tutorial_2", 200000));
}

// Exit takes everything laid over the play with it: nothing of the guide is left to swallow
// the next screen's taps.
TEST_F(TutorialTest, ExitFromThePausedTutorialPlayRemovesTheOverlay) {
  sinks({"musicSelect"});
  ASSERT_TRUE(playUntilTheOverlay());
  key("q");
  wait(400);
  tap(360, 720);  // exit
  ASSERT_TRUE(reach("musicSelect", 8000));
  wait(1000);
  EXPECT_FALSE(overlay(h->engine().stage()));
}

}  // namespace
