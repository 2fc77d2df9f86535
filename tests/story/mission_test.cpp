// The mission screen (stars, jacket, buttons and sceneDepth, a failed chart download) and the
// mission outcome on the result screen (stores, cards, where "next" leads).
#include "app/game_context.h"
#include "content/resource_manager.h"
#include "content/track_catalog.h"
#include "content/track_data.h"
#include "engine/display.h"
#include "scenes/story_link.h"
#include "storage/local_data.h"
#include "story/mission_screen.h"
#include "story/story_data.h"
#include "story/story_fixture.h"
#include "story/story_manager.h"
#include "story/story_scenes.h"

namespace {

using loom::gameContext;
using nlohmann::json;

// Reads the saved status of one story entry. The index is the story index, so mission k is found
// under 2k: mission 4 of a chapter is entry 8. Empty when nothing has been saved.
std::optional<json> stored(const std::string& chapter, int index) {
  return loom::localData::getLocalData(
      loom::localData::slot({"StoryProgress", chapter, index}, true));
}

class MissionTest : public storytest::StoryTest {
 protected:
  void SetUp() override {
    StoryTest::SetUp();
    sinks({"storyMode", "playScene", "result"});
    // The real mission screen is under test here; the scenes it can lead to are set up by the call
    // above.
    h->engine().scenes().registerScene("mission", loom::makeMissionScene);
    loom::storyManager::installLinks();
    // The missions name tracks by id, and the start test looks one up in the catalogue, so it has
    // to be loaded first.
    auto catalogue = loom::loadTrackData();
    ASSERT_TRUE(catalogue.data);
    loom::setTrackData(std::move(*catalogue.data));
  }
  void TearDown() override {
    // The server address outlives a single test. It is cleared here so that the unreachable one
    // set for the failed download does not carry over into the next test.
    loom::resourceManager::setServerAddress(std::nullopt);
    StoryTest::TearDown();
  }
  // The mission record of `chapter`'s mission `k` (story index 2k) as startStory sets it.
  void missionOf(const std::string& chapter, int k) {
    // Story indexes start at 1 and alternate between dialogue and mission, so mission 1 is entry 2
    // and mission 4 is entry 8.
    auto list = loom::storyData::chapterList(chapter);
    ASSERT_TRUE(list);
    gameContext().mission =
        loom::Mission{.chapterTable = *loom::storyData::chapterEntry(*list, 2 * k),
                      .chapterName = chapter,
                      .chapterDisplayName = chapter,
                      .index = 2 * k};
  }
  // Usable only once the mission scene has been opened. The cast to a reference throws if the
  // scene is of another type.
  loom::missionScreen::Screen& screen() {
    return dynamic_cast<loom::missionScreen::Screen&>(*h->engine().scenes().find("mission"));
  }
  // A cleared play with these counts.
  void played(std::array<int, 4> judge, const std::string& rate = "99.00", int score = 40000) {
    // Needs missionOf first, since the objectives are copied from the current mission's table. The
    // first count is BLUE and goes to the second slot of PerGrade, whose first slot stays 0 here.
    auto& pd = gameContext().playData;
    const auto& table = *gameContext().mission.chapterTable;
    std::array<loom::ConditionList, 3> c;
    const char* names[] = {"easy", "normal", "hard"};
    for (size_t i = 0; i < 3; ++i)
      for (const auto& w : table[names[i]]["condition"]) c[i].push_back(w);
    pd = {};
    pd.isStory = true;
    pd.clearCondition = c;
    pd.isCleared = true;
    pd.judge = loom::PerGrade<int>{0, judge[0], judge[1], judge[2], judge[3]};
    pd.rate = rate;
    pd.score = score;
    pd.maxCombo = judge[0];
    pd.gauge = 100;
  }
  // Collects the cards in the order they were added to the view, so the tests can match c[0], c[1]
  // and so on to their positions. Empty once the group of cards has been removed.
  std::vector<engine::NodePtr> cards(const engine::NodePtr& view) {
    std::vector<engine::NodePtr> out;
    for (const auto& c : view->children)
      if (c->name == "missionCards")
        for (const auto& n : c->children)
          if (n->name == "missionCard") out.push_back(n);
    return out;
  }
};

TEST_F(MissionTest, TheScreenShowsStarsOfTheStoredStatusAndNoJacketWithoutItsFile) {
  missionOf("varenne", 1);
  // The progress list starts at the chapter's first entry, so mission 1 is its second element.
  // Each digit stands for one objective in the order easy, normal, hard: "101" leaves the second
  // star dark.
  gameContext().storyProgressData = {{"varenne", {1, "101"}}};
  h->engine().scenes().gotoScene("mission");
  wait(600);
  EXPECT_EQ(screen().star(1)->name, "star_enabled");
  EXPECT_EQ(screen().star(2)->name, "star_disabled");
  EXPECT_EQ(screen().star(3)->name, "star_enabled");
  EXPECT_DOUBLE_EQ(screen().star(2)->y - screen().star(1)->y, 110);
  EXPECT_EQ(screen().jacket(), nullptr);
  EXPECT_EQ(gameContext().sceneDepth, 1);
}

TEST_F(MissionTest, WhileAWindowIsOpenTheButtonsDoNothing) {
  using B = loom::missionScreen::Button;
  missionOf("varenne", 1);
  h->engine().scenes().gotoScene("mission");
  wait(1100);
  ASSERT_TRUE(gameContext().gateOpen());
  // The open window shows as sceneDepth 2. The other buttons must then do nothing even though the
  // gate is open, so it is the depth that holds them back.
  screen().press(B::Option);
  EXPECT_EQ(gameContext().sceneDepth, 2);
  for (B b : {B::Start, B::Back, B::Sync}) {
    screen().press(b);
    wait(100);
  }
  EXPECT_EQ(current(), "mission");
  // Start fills in the play request, so an unset isStory shows that its press never got through.
  EXPECT_FALSE(gameContext().playData.isStory.has_value());
  EXPECT_TRUE(gameContext().gateOpen());
  key("escape");  // the window closes and hands the keys back
  wait(1000);
  EXPECT_EQ(gameContext().sceneDepth, 1);
  key("left");  // the focus starts on start: left is back
  key("return");
  wait(5000);
  EXPECT_EQ(current(), "storyMode");
}

TEST_F(MissionTest, StartFillsTheStoryRequestAndAFailedDownloadGoesBackToStoryMode) {
  missionOf("ostrel", 4);
  // Points at the local machine, at a port where no server is expected, so the chart download
  // fails without using the network.
  loom::resourceManager::setServerAddress("http://127.0.0.1:9");
  h->engine().scenes().gotoScene("mission");
  wait(1100);
  screen().press(loom::missionScreen::Button::Start);
  const auto& pd = gameContext().playData;
  EXPECT_TRUE(pd.isStory.value_or(false));
  EXPECT_EQ(pd.trackName, "asteroidrun");
  // The values come from the mission's table. Its difficulty counts from 1, so difficulty 3 sets
  // the cursor to 3 but takes the level from element 2 of the track's list.
  EXPECT_EQ(pd.lvCursor, 3);
  EXPECT_EQ(pd.level, loom::trackData().find("asteroidrun")->diff[2]);
  EXPECT_EQ(pd.gaugeMode, 2);
  EXPECT_EQ(pd.judgeMode, 1);
  ASSERT_TRUE(pd.clearCondition);
  // Two words in one objective must both hold: at least 777 and at most 777 BLUE, so exactly 777.
  EXPECT_EQ((*pd.clearCondition)[2], (loom::ConditionList{"blueOver777", "blueLess777"}));
  // Polls up to 100 times and stops as soon as the scene changes, since a real connection attempt
  // takes no fixed time. The longer wait after it lets the change of scene finish.
  for (int i = 0; i < 100 && current() == "mission"; ++i) wait(200);
  wait(5000);
  EXPECT_EQ(current(), "storyMode");
  EXPECT_FALSE(stored("ostrel", 8).has_value());
}

TEST_F(MissionTest, ANewlyMetNormalObjectiveOver101StoresAllThreeAndShowsOneCard) {
  missionOf("varenne", 2);  // normal: scoreOver30000, hard: scoreOver32500
  gameContext().storyProgressData = {{"varenne", {1, nullptr, 1, "101"}}};
  loom::localData::setLocalData(loom::localData::slot({"StoryProgress", "varenne", 4}, "101"));
  gameContext().mission.index = 4;
  // A score of 31000 meets easy and normal but not hard, which gives "110". Merged with the
  // earlier "101" that makes "111", and only normal is new, so there is one card.
  played({500, 0, 0, 0}, "100.00", 31000);
  auto view = engine::display::newGroup(nullptr);
  EXPECT_TRUE(loom::storyLink::link().missionOutcome(view));
  EXPECT_EQ(stored("varenne", 4), json("111"));
  // Mission 2 is story entry 4 and so element 3 of the list. The copy in memory must follow the
  // saved one, or the mission screen would show old stars.
  EXPECT_EQ(gameContext().storyProgressData["varenne"][3], json("111"));
  auto c = cards(view);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_DOUBLE_EQ(c[0]->y, 600);
  // A tap on the dim while the gate is open takes the cards away; the store's dim shut it.
  tap();
  EXPECT_EQ(cards(view).size(), 1u);
  wait(600);
  tap();
  EXPECT_TRUE(cards(view).empty());
}

TEST_F(MissionTest, ThreeNewObjectivesGiveThreeCards) {
  missionOf("varenne", 2);
  // A score of 33000 passes both score objectives, and a cleared play meets the easy one. No
  // earlier status is set here, so all three are new and each gets a card, 250 apart.
  played({500, 0, 0, 0}, "100.00", 33000);
  auto view = engine::display::newGroup(nullptr);
  EXPECT_TRUE(loom::storyLink::link().missionOutcome(view));
  auto c = cards(view);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_DOUBLE_EQ(c[0]->y, 370);
  EXPECT_DOUBLE_EQ(c[1]->y, 620);
  EXPECT_DOUBLE_EQ(c[2]->y, 870);
  EXPECT_EQ(stored("varenne", 4), json("111"));
}

TEST_F(MissionTest, AClearedPlayThatMeetsNothingStoresNothingAndAMetOneShowsNoCard) {
  missionOf("ostrel", 4);
  // One BLUE short of the easy objective. The play is cleared but meets none of the three, so the
  // outcome is false and nothing is saved.
  played({599, 0, 0, 0});
  auto view = engine::display::newGroup(nullptr);
  EXPECT_FALSE(loom::storyLink::link().missionOutcome(view));  // "next" repeats the mission
  EXPECT_FALSE(stored("ostrel", 8).has_value());
  EXPECT_TRUE(cards(view).empty());
  // Easy is already earned for mission 4, at element 7. A play with 700 BLUE meets easy again but
  // neither 830 nor exactly 777, so it passes without anything new to show or save.
  gameContext().storyProgressData = {{"ostrel", {1, nullptr, 1, nullptr, 1, nullptr, 1, "100"}}};
  played({700, 0, 0, 0});
  EXPECT_TRUE(loom::storyLink::link().missionOutcome(view));  // passed: "next" goes on
  EXPECT_TRUE(cards(view).empty());
  EXPECT_FALSE(stored("ostrel", 8).has_value());
  gameContext().playData.isCleared = false;  // a failed play meets nothing
  // As a cleared play, 900 BLUE would meet both easy and normal; it is the failed state alone that
  // makes the outcome false.
  gameContext().playData.judge = loom::PerGrade<int>{0, 900, 0, 0, 0};
  EXPECT_FALSE(loom::storyLink::link().missionOutcome(view));
}

}  // namespace
