// The story manager: where an entry leads, the dialogue completion's store, the clear status.
#include "story/story_manager.h"
#include "app/game_context.h"
#include "storage/local_data.h"
#include "story/story_data.h"
#include "story/story_fixture.h"
#include "story/story_scenes.h"
#include "story/tiko.h"

namespace {

using loom::gameContext;
using nlohmann::json;
namespace sm = loom::storyManager;

// An empty optional means that nothing was written for this entry, which is how a test proves that
// no store took place.
std::optional<json> stored(const std::string& chapter, int index) {
  return loom::localData::getLocalData(
      loom::localData::slot({"StoryProgress", chapter, index}, true));
}

class StoryManagerTest : public storytest::StoryTest {
 protected:
  // The base SetUp must run first, as it creates the engine that the scenes are registered with.
  // The chapter and its script come from fixtures, so the entry numbers below hold whatever the
  // shipped story contains.
  void SetUp() override {
    StoryTest::SetUp();
    sinks({"storyMode", "mission"});
    h->engine().scenes().registerScene("dialogue", loom::makeDialogueScene);
    loom::storyData::overrideModule("story.varenne", storytest::fixture("chapter.json"));
    loom::storyData::overrideModule("story.dialogue.varenne", storytest::fixture("fixture.json"));
  }
  // Taps through the one-line third episode and waits for the next scene.
  void playEpisodeThree() {
    wait(5000);
    ASSERT_EQ(current(), "dialogue");
    wait(300);
    tap();
    wait(350);
    tap();
    wait(6000);
  }
};

TEST(MissionClearStatus, TurnsAStoredValueIntoFlags) {
  using V = std::vector<bool>;
  // Each character becomes one flag, and only '1' gives true, so the 'x' in "1x0" below reads as
  // false. A bare number gives a single flag, and no value at all gives three false ones.
  EXPECT_EQ(sm::getMissionClearStatus(json("101")), (V{true, false, true}));
  EXPECT_EQ(sm::getMissionClearStatus(json(1)), (V{true}));
  EXPECT_EQ(sm::getMissionClearStatus(std::nullopt), (V{false, false, false}));
  EXPECT_EQ(sm::getMissionClearStatus(json("1x0")), (V{true, false, false}));
}

TEST_F(StoryManagerTest, EntriesLeadToTheirScenesAndPastTheEndToStoryMode) {
  sm::startStory("varenne", 2, nullptr, "Varenne");
  wait(5000);
  EXPECT_EQ(current(), "mission");
  ASSERT_TRUE(gameContext().mission.chapterTable);
  EXPECT_EQ(gameContext().mission.index, 2);
  EXPECT_EQ(gameContext().mission.chapterName, "varenne");
  EXPECT_EQ(gameContext().mission.chapterDisplayName, "Varenne");
  EXPECT_EQ(gameContext().mission.chapterTable->value("track", ""), "startingpoint");
  sm::startStory("varenne", 4, nullptr, "Varenne");  // one past the last
  wait(5000);
  EXPECT_EQ(current(), "storyMode");
  // An unknown chapter ends up in the same place as an index past the end.
  sm::startStory("nochapter", 1, nullptr, "");
  wait(5000);
  EXPECT_EQ(current(), "storyMode");
}

TEST_F(StoryManagerTest, TheFirstCompletionStoresOneAndOpensTheMission) {
  // Entry 1 plays episode 1 of the fixture: skip it.
  sm::startStory("varenne", 1, nullptr, "Varenne");
  wait(5000);
  ASSERT_EQ(current(), "dialogue");
  ASSERT_TRUE(gameContext().sender);
  EXPECT_EQ(gameContext().sender->ep, 1);
  wait(400);
  tap(605, 930);  // skip counts as completing it
  wait(6000);
  EXPECT_EQ(current(), "mission");
  // A finished dialogue stores the number 1, where a mission has a string of flags such as "100".
  // The mission index of 2 then shows that completing entry 1 led straight on to the next entry.
  EXPECT_EQ(stored("varenne", 1), json(1));
  EXPECT_EQ(gameContext().mission.index, 2);
}

TEST_F(StoryManagerTest, ACompletionAlreadyInTheProgressCopyStoresNothing) {
  // Only the copy in memory is filled, and its third value marks entry 3 as done. The local data
  // stays empty, so a value found there afterwards could only come from this completion.
  gameContext().storyProgressData = {{"varenne", {1, "100", 1}}};
  sm::startStory("varenne", 3, nullptr, "Varenne");  // episode 2 of the script
  wait(5000);
  ASSERT_EQ(current(), "dialogue");
  wait(400);
  tap(605, 930);
  wait(6000);
  EXPECT_FALSE(stored("varenne", 3).has_value());
  EXPECT_EQ(current(), "storyMode");  // entry 3 was the last
}

}  // namespace

namespace {

TEST_F(StoryManagerTest, TheKelsoScenePlaysTheTestScriptInKoreanAndStaysWhenItEnds) {
  loom::storyData::overrideModule("story.dialogue.varenne.story_2",
                                  storytest::fixture("fixture.json"));
  h->engine().scenes().registerScene("_kelso", loom::makeKelsoScene);
  h->engine().scenes().gotoScene("_kelso");
  // SetUp chose "en", so the scene itself must have switched the language.
  EXPECT_EQ(gameContext().curLan, "kr");
  wait(400);
  EXPECT_TRUE(gameContext().gateOpen());
  tap(605, 930);
  wait(3000);
  // Three seconds after the skip no other scene has taken over, and input is still let through.
  EXPECT_EQ(current(), "_kelso");
  EXPECT_TRUE(gameContext().gateOpen());
}

}  // namespace
