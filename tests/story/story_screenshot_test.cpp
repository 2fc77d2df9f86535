// Review screenshots of the story screens with the shipped art (build/screenshots/): a dialogue
// line mid-reveal, a mystery-covered line, the chapter column, an entry level, the mission
// screen, the result with mission cards, the tutorial overlay over the play and the intros.
#include <filesystem>
#include <functional>

#include "app/game_context.h"
#include "app/popup_parts.h"
#include "content/track_catalog.h"
#include "content/track_data.h"
#include "engine/io/files.h"
#include "play/play_scene.h"
#include "scenes/result_fixture.h"
#include "storage/local_data.h"
#include "story/story_data.h"
#include "story/story_fixture.h"
#include "story/story_manager.h"
#include "story/story_mode.h"
#include "story/story_scenes.h"
#include "story/tiko.h"

namespace fs = std::filesystem;

namespace {

using loom::gameContext;

const std::string kOut = std::string(LOOM_TEST_BINARY_DIR) + "/screenshots";

// The size limit catches an empty or nearly blank picture, which compresses to far less. A failed
// ASSERT here returns from this helper only, and the calling test goes on.
void shot(engine::Engine& e, const std::string& name) {
  fs::create_directories(kOut);
  const std::string path = kOut + "/" + name + ".png";
  ASSERT_TRUE(e.screenshot(path));
  EXPECT_GT(fs::file_size(path), 20000u);
}

// A missing jacket is passed over silently, so the test still runs without the picture.
void copyJacket(const std::string& track) {
  const fs::path jacket = LOOM_TEST_SERVER_ROOT "/DataDownload/TrackData/" + track + "/jacket.jpg";
  if (fs::exists(jacket))
    fs::copy_file(jacket, engine::files::pathFor(track + "_J.jpg"),
                  fs::copy_options::overwrite_existing);
}

class StoryScreens : public storytest::StoryTest {
 protected:
  void SetUp() override {
    StoryTest::SetUp();
    // Screens that show a track look it up in the global catalogue, so it is loaded before each
    // test.
    auto catalogue = loom::loadTrackData();
    ASSERT_TRUE(catalogue.data);
    loom::setTrackData(std::move(*catalogue.data));
  }
};

TEST_F(StoryScreens, DialogueMidRevealAndUnderTheMysteryCover) {
  // The view is driven directly on the stage, with no scene around it.
  auto view = loom::tiko::render();
  view->startDialogue("fixture", 1);
  wait(700);
  tap();  // line 2: the cover lifts over 1000 ms, the guide is a mystery
  wait(1300);
  shot(h->engine(), "story_dialogue_mystery");
  tap();  // line 3: happy, a long text
  wait(600);
  // Makes sure the text is still being written out. If the fixture line became too short, the
  // picture would show a finished line instead.
  ASSERT_TRUE(view->isRevealing());
  shot(h->engine(), "story_dialogue_reveal");
}

TEST_F(StoryScreens, ChapterColumnAndEntryLevel) {
  sinks({"modeSelect"});
  h->engine().scenes().registerScene("storyMode", loom::makeStoryModeScene);
  // Without this marker the first-visit help would cover the column in the picture.
  gameContext().createDocFile("sceneTutorial_storyMode");
  // Four finished entries put the fifth within reach, enough for the list to scroll. The strings
  // give one mission two of its three flags and the other only the first.
  loom::localData::setLocalData({{"StoryProgress", {{"varenne", {1, "110", 1, "100"}}}}});
  h->engine().scenes().gotoScene("storyMode");
  wait(2200);
  shot(h->engine(), "story_mode_chapters");
  auto& screen = dynamic_cast<loom::storyMode::Screen&>(*h->engine().scenes().find("storyMode"));
  screen.pressChapter(1);
  wait(2000);
  shot(h->engine(), "story_mode_entries");
}

TEST_F(StoryScreens, EachChaptersIntroMidWay) {
  for (const char* chapter : {"varenne", "ostrel"}) {
    bool done = false;
    // The callback writes to a local of the loop body, so the waits below must outlast the intro.
    // They add up to 4600 ms, and done is checked before the variable goes away.
    gameContext().playAnimInstance(std::string("intro_") + chapter, [&done] { done = true; });
    wait(1600);
    shot(h->engine(), std::string("story_intro_") + chapter);
    wait(3000);
    EXPECT_TRUE(done) << chapter;
  }
}

TEST_F(StoryScreens, MissionScreen) {
  sinks({"storyMode"});
  h->engine().scenes().registerScene("mission", loom::makeMissionScene);
  copyJacket("launchwindow");
  auto list = loom::storyData::chapterList("varenne");
  ASSERT_TRUE(list);
  // The mission scene is entered directly, so the test fills in what startStory would otherwise
  // have set. This has to happen before gotoScene.
  gameContext().mission = {.chapterTable = *loom::storyData::chapterEntry(*list, 4),
                           .chapterName = "varenne",
                           .chapterDisplayName = "Varenne",
                           .index = 4};
  // This is the copy in memory, not the stored data. Its fourth value belongs to entry 4, so the
  // first of the three missions shows as cleared.
  gameContext().storyProgressData = {{"varenne", {1, "111", 1, "100"}}};
  h->engine().scenes().gotoScene("mission");
  wait(1200);
  shot(h->engine(), "story_mission");
}

// The entry level and the mission screen with the shipped texts of each language.
TEST_F(StoryScreens, EntriesAndMissionInEachLanguage) {
  sinks({"modeSelect"});
  h->engine().scenes().registerScene("storyMode", loom::makeStoryModeScene);
  h->engine().scenes().registerScene("mission", loom::makeMissionScene);
  gameContext().createDocFile("sceneTutorial_storyMode");
  copyJacket("launchwindow");
  auto list = loom::storyData::chapterList("varenne");
  ASSERT_TRUE(list);
  for (const char* lan : {"kr", "jp", "en"}) {
    // The language is set before the scene is entered, because the screen builds its texts then.
    // Each round goes through both scenes again in the same engine.
    gameContext().curLan = lan;
    loom::localData::setLocalData({{"StoryProgress", {{"varenne", {1, "110", 1, "100"}}}}});
    h->engine().scenes().gotoScene("storyMode");
    wait(2200);
    auto& screen = dynamic_cast<loom::storyMode::Screen&>(*h->engine().scenes().find("storyMode"));
    screen.pressChapter(1);
    wait(2000);
    shot(h->engine(), std::string("texts_story_entries_") + lan);
    // The display name is looked up inside the loop, since systemText depends on the current
    // language.
    gameContext().mission = {
        .chapterTable = *loom::storyData::chapterEntry(*list, 4),
        .chapterName = "varenne",
        .chapterDisplayName = loom::popup::parts::systemText("story_varenne_displayName"),
        .index = 4};
    gameContext().storyProgressData = {{"varenne", {1, "111", 1, "100"}}};
    h->engine().scenes().gotoScene("mission");
    wait(1200);
    shot(h->engine(), std::string("texts_story_mission_") + lan);
  }
}

TEST_F(StoryScreens, TutorialOverlayOverThePlay) {
  sinks({"story.tutorial.tutorial_2"});
  h->engine().scenes().registerScene("playScene", loom::makePlayScene);
  h->engine().scenes().registerScene("story.tutorial.tutorial", loom::makeTutorialScene);
  // The fixture script replaces the shipped tutorial, so the overlay's first line does not change
  // with the story texts.
  loom::storyData::overrideModule("story.dialogue.tutorial.tutorial",
                                  storytest::fixture("tutorial.json"));
  h->engine().scenes().gotoScene("story.tutorial.tutorial");
  wait(500);
  // Skips the opening conversation, which leads on to the play.
  tap(605, 930);
  engine::NodePtr overlay;
  // Goes one frame at a time to catch the overlay as soon as it appears. The limit of 20000 frames
  // ends the search if it never does.
  for (int i = 0; i < 20000 && !overlay; ++i) {
    h->runFrames(1);
    // A std::function, because the lambda has to call itself. Dead nodes are skipped with
    // everything below them.
    std::function<void(const engine::NodePtr&)> look = [&](const engine::NodePtr& n) {
      for (const auto& c : n->children) {
        if (c->dead) continue;
        if (c->name == "tiko") overlay = c;
        look(c);
      }
    };
    // The opening conversation is a "tiko" node too, so the search waits until the play is the
    // current scene.
    if (current() == "playScene") look(h->engine().stage().shared_from_this());
  }
  ASSERT_TRUE(overlay);
  wait(900);
  shot(h->engine(), "story_tutorial_overlay");
}

TEST_F(StoryScreens, TutorialSummaryInEachLanguage) {
  sinks({"storyMode"});
  h->engine().scenes().registerScene("story.tutorial.tutorial_2",
                                     loom::makeTutorialClosingScene);
  for (const char* lan : {"kr", "jp", "en"}) {
    gameContext().curLan = lan;
    // Stands in for a finished play, whose results the closing scene sums up. It is filled in
    // before the scene is entered.
    auto& pd = gameContext().playData;
    pd.isFinished = true;
    pd.judge = loom::PerGrade<int>{0, 31, 9, 4, 6};
    pd.rate = "72.84";
    pd.maxCombo = 22;
    h->engine().scenes().gotoScene("story.tutorial.tutorial_2");
    wait(1500);
    shot(h->engine(), std::string("story_tutorial_summary_") + lan);
  }
}

// Takes its engine from ResultFixture and not from StoryTest, so it is reached through h() and the
// fixture dialogue script is not set up.
class StoryResultScreens : public ::testing::Test, public resulttest::ResultFixture {};

TEST_F(StoryResultScreens, ResultWithTwoMissionCards) {
  loom::storyManager::installLinks();
  copyJacket("launchwindow");
  auto list = loom::storyData::chapterList("varenne");
  ASSERT_TRUE(list);
  const auto entry = *loom::storyData::chapterEntry(*list, 4);
  gameContext().mission = {
      .chapterTable = entry, .chapterName = "varenne", .chapterDisplayName = "Varenne", .index = 4};
  // Entry 4 already has its first flag. The score of 33000 passes both 30000 and 32500, so the
  // second and third missions are the new ones, which gives the two cards.
  gameContext().storyProgressData = {{"varenne", {1, "100", 1, "100"}}};
  auto pd = freePlay(33000, "98.50");
  pd.trackName = "launchwindow";
  pd.isStory = true;
  // The first element names its type in full. With plain braces there, the compiler would take
  // that list as the array's whole content and reject the other two.
  pd.clearCondition = std::array<loom::ConditionList, 3>{
      loom::ConditionList{"isCleared"}, {"scoreOver30000"}, {"scoreOver32500"}};
  enter(pd);
  h().runUntil(h().now() + 1500);
  shot(h().engine(), "story_result_mission_cards");
}

TEST_F(StoryResultScreens, MissionCardsInEachLanguage) {
  loom::storyManager::installLinks();
  copyJacket("launchwindow");
  auto list = loom::storyData::chapterList("ostrel");
  ASSERT_TRUE(list);
  const auto entry = *loom::storyData::chapterEntry(*list, 6);
  for (const char* lan : {"kr", "jp", "en"}) {
    gameContext().curLan = lan;
    gameContext().mission = {
        .chapterTable = entry, .chapterName = "ostrel", .chapterDisplayName = "", .index = 6};
    // No flag is set for entry 6, and all three conditions only ask for a clear, so all three
    // missions are newly met and each language shows three cards.
    gameContext().storyProgressData = {{"ostrel", {1, "000", 1, "000", 1, "000"}}};
    auto pd = freePlay(33000, "98.50");
    pd.trackName = "launchwindow";
    pd.isStory = true;
    pd.clearCondition = std::array<loom::ConditionList, 3>{
        loom::ConditionList{"isCleared"}, {"isCleared"}, {"isCleared"}};
    enter(pd);
    h().runUntil(h().now() + 1500);
    shot(h().engine(), std::string("texts_story_mission_cards_") + lan);
  }
}

}  // namespace
