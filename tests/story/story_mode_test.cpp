// The story mode screen: the chapter column, locked chapters, the entry level and its reach,
// the resource fetch and its failure, the backs, keys and the first-visit help.
#include "story/story_mode.h"

#include <filesystem>
#include <set>

#include "app/game_context.h"
#include "content/resource_manager.h"
#include "content/track_catalog.h"
#include "content/track_data.h"
#include "engine/io/files.h"
#include "storage/local_data.h"
#include "story/story_data.h"
#include "story/story_fixture.h"
#include "story/story_scenes.h"

namespace {

using loom::gameContext;
using nlohmann::json;
namespace rm = loom::resourceManager;

// Searches depth first and returns the first match, testing each child before its descendants. The
// start node's own name is not tested.
engine::NodePtr findNamed(const engine::Node& n, const std::string& name) {
  for (const auto& c : n.children) {
    if (c->name == name) return c;
    if (auto f = findNamed(*c, name)) return f;
  }
  return nullptr;
}

// The text must match in full, and the start node counts too.
bool hasText(const engine::Node& n, const std::string& text) {
  if (n.kind == engine::NodeKind::Text && n.text.text == text) return true;
  for (const auto& c : n.children)
    if (hasText(*c, text)) return true;
  return false;
}

class StoryModeTest : public storytest::StoryTest {
 protected:
  void SetUp() override {
    StoryTest::SetUp();
    sinks({"modeSelect", "mission"});
    h->engine().scenes().registerScene("storyMode", loom::makeStoryModeScene);
    h->engine().scenes().registerScene("dialogue", loom::makeDialogueScene);
    // The catalogue is needed before any test runs, because haveTracks looks up each track's hash
    // in it.
    auto catalogue = loom::loadTrackData();
    ASSERT_TRUE(catalogue.data);
    loom::setTrackData(std::move(*catalogue.data));
    loom::storyData::overrideModule("story.dialogue.varenne", storytest::fixture("fixture.json"));
  }
  void TearDown() override {
    // The download question is a global handler, so one set by a test would still answer in the
    // next.
    rm::setAskDownload({});
    StoryTest::TearDown();
  }
  // The marker file is what records the help as seen. With helpSeen false it is not written, and
  // the help comes up over the screen.
  void open(bool helpSeen = true) {
    if (helpSeen) gameContext().createDocFile("sceneTutorial_storyMode");
    h->engine().scenes().gotoScene("storyMode");
    wait(600);
  }
  // Call this only after open(), since the scene must exist to be dereferenced. The cast to a
  // reference throws if another type is registered under the name.
  loom::storyMode::Screen& screen() {
    return dynamic_cast<loom::storyMode::Screen&>(*h->engine().scenes().find("storyMode"));
  }
  // The list holds one value per entry in order: 1 for a finished dialogue, a string of three
  // flags for a mission.
  void progress(const json& list) {
    loom::localData::setLocalData({{"StoryProgress", {{"varenne", list}}}});
  }
  // The chapter's tracks as if already downloaded.
  void haveTracks(const std::string& chapter) {
    // The chapter must exist, as the optional is dereferenced unchecked.
    const json list = *loom::storyData::chapterList(chapter);
    for (const auto& t : list["resource"]) {
      const auto* r = loom::trackData().find(t.get<std::string>());
      // The real files: stored music and jackets are checked against their hash and decoded.
      const std::string root = std::string(LOOM_TEST_SERVER_ROOT) + "/DataDownload/TrackData/";
      // Music is stored under its hash, but the jacket below under the track's name with "_J".
      // Overwriting keeps the copy from throwing when an earlier run left the file there.
      std::filesystem::copy_file(root + r->hash + ".ogg", engine::files::pathFor(r->hash + ".ogg"),
                                 std::filesystem::copy_options::overwrite_existing);
      std::filesystem::copy_file(root + t.get<std::string>() + "/jacket.jpg",
                                 engine::files::pathFor(t.get<std::string>() + "_J.jpg"),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
};

TEST_F(StoryModeTest, TheColumnEntersAlternatingAndFloatsInOppositeDirections) {
  open();
  ASSERT_EQ(screen().chapterButtons(), 6);
  EXPECT_DOUBLE_EQ(screen().column()->y, -350);
  auto b1 = screen().chapterButton(1), b2 = screen().chapterButton(2),
       b6 = screen().chapterButton(6);
  EXPECT_GT(b1->alpha, 0.5);       // arrived or nearly
  EXPECT_DOUBLE_EQ(b6->alpha, 0);  // waits (6 − 1) × 200 ms
  wait(1500);
  EXPECT_DOUBLE_EQ(b6->x, 0);
  EXPECT_DOUBLE_EQ(b6->alpha, 1);
  // The buttons rest at 0 and 282, so what remains is the float offset alone. The two offsets
  // cancel out, and neither exceeds 10.
  const double d1 = b1->y - 0, d2 = b2->y - 282;
  EXPECT_NE(d1, 0);
  EXPECT_NEAR(d1, -d2, 1e-9);
  EXPECT_LE(std::abs(d1), 10);
}

TEST_F(StoryModeTest, ANewPlayerSeesOneEntryPerReleasedChapterAndLockedOnesOnlyAlert) {
  open();
  screen().pressChapter(3);
  // Level 1 is the chapter column and level 2 the entry list. A locked chapter leaves the level
  // alone, and the alert is recognised by its sound being in the load list.
  EXPECT_EQ(screen().level(), 1);
  EXPECT_TRUE(gameContext().sfxLoadList.count("alert_abnormal"));
  for (int chapter : {1, 2}) {
    screen().pressChapter(chapter);
    ASSERT_EQ(screen().level(), 2);
    // Without progress only the first entry is within reach, and a single entry does not scroll.
    EXPECT_EQ(screen().entryItems(), 1);
    EXPECT_FALSE(screen().entryScrolls());
    screen().pressChapter(3);  // still only the alert
    screen().pressBack();
    EXPECT_EQ(screen().level(), 1);
    wait(250);
  }
}

TEST_F(StoryModeTest, EachReleasedChapterShowsItsOwnPlanetAndLockedOnesShowNone) {
  open();
  std::set<uint64_t> pictures;
  for (int i = 1; i <= screen().chapterButtons(); ++i) {
    auto planet = findNamed(*screen().chapterButton(i), "planet");
    // Chapters 1 and 2 are released, 3 to 6 are locked.
    if (i > 2) {
      EXPECT_FALSE(planet) << "locked chapter " << i;
      continue;
    }
    ASSERT_TRUE(planet) << "chapter " << i;
    ASSERT_TRUE(planet->bitmap) << "chapter " << i << ": its planet picture did not load";
    EXPECT_EQ(planet->bitmap->width, 200);
    pictures.insert(planet->bitmap->id);
  }
  // Two different bitmap ids prove that the chapters do not share one picture.
  EXPECT_EQ(pictures.size(), 2u);
}

TEST_F(StoryModeTest, TheReachFollowsTheProgressAndScrollsFromThreeEntries) {
  // The reach is the finished entries plus the next one: one value lists 2 entries, and the eight
  // values further down list 9.
  progress({1});
  open();
  screen().pressChapter(1);
  EXPECT_EQ(screen().entryItems(), 2);  // the mission stays the last listed
  EXPECT_FALSE(screen().entryScrolls());
  EXPECT_DOUBLE_EQ(screen().entryItem(2)->y - screen().entryItem(1)->y, 178);
  screen().pressBack();
  wait(250);
  progress({1, "100", 1, "010", 1, "001", 1, "111", 1});
  // Enters the scene again, so that the list is built from the progress just written.
  gameContext().nextScene("storyMode", nullptr);
  wait(5000);
  screen().pressChapter(1);
  EXPECT_EQ(screen().entryItems(), 9);  // the whole chapter
  EXPECT_TRUE(screen().entryScrolls());
}

TEST_F(StoryModeTest, ADeclinedFetchShowsThePopupInThePlayersLanguageAndStaysOnTheEntryLevel) {
  // Answers no at once, as a player declining the download would. No tracks are copied in this
  // test, so the question does come up.
  rm::setAskDownload([](rm::Callback, rm::Callback no) { no(); });
  const std::pair<const char*, const char*> heads[] = {
      {"kr", "리소스 확인 실패"}, {"jp", "リソース確認エラー"}, {"en", "Fail Resource Check"}};
  for (const auto& [lan, head] : heads) {
    SCOPED_TRACE(lan);
    gameContext().curLan = lan;
    open();
    screen().pressChapter(1);
    wait(600);
    screen().pressEntry(1);
    wait(1000);
    EXPECT_EQ(current(), "storyMode");
    EXPECT_EQ(screen().level(), 2);
    auto popup = findNamed(h->engine().stage(), "popup");
    ASSERT_TRUE(popup);
    EXPECT_TRUE(hasText(*popup, head));
    // The body text is compared in English only; the other languages are checked by their heading.
    if (std::string(lan) == "en") {
      EXPECT_TRUE(hasText(*popup, "Failed Resource Checking. try again or later."));
    }
    // Closes the popup, so the next language starts from a screen without one and cannot match the
    // old heading.
    key("return");
    wait(1000);
  }
}

TEST_F(StoryModeTest, AnEntryWithItsTracksInPlayPlaysTheIntroAndOpensTheDialogue) {
  // With the files in place the resource check passes, and the entry goes on without asking for a
  // download.
  haveTracks("varenne");
  open();
  key("return");  // the focus starts on chapter 1
  ASSERT_EQ(screen().level(), 2);
  wait(600);
  key("return");  // entry 1
  wait(500);
  // The intro runs over the story mode screen, so the scene has not changed yet.
  EXPECT_EQ(current(), "storyMode");
  wait(4200);  // the intro
  wait(5000);  // the loading screen
  EXPECT_EQ(current(), "dialogue");
  ASSERT_TRUE(gameContext().sender);
  EXPECT_EQ(gameContext().sender->chapter, "varenne");
  EXPECT_EQ(gameContext().sender->ep, 1);
}

TEST_F(StoryModeTest, EscapeClosesTheEntryLevelThenLeavesForModeSelect) {
  open();
  screen().pressChapter(2);
  ASSERT_EQ(screen().level(), 2);
  key("escape");
  EXPECT_EQ(screen().level(), 1);
  // Gives the entry level time to close before the second escape, which is meant for the chapter
  // column.
  wait(250);
  key("escape");
  wait(5000);
  EXPECT_EQ(current(), "modeSelect");
}

TEST_F(StoryModeTest, TheHelpShowsOnTheFirstVisitOnly) {
  open(false);
  EXPECT_TRUE(findNamed(h->engine().stage(), "sceneTutorial"));
}

TEST_F(StoryModeTest, NoHelpOnceItsMarkerExists) {
  // The counterpart of the test above: same visit, but with the marker written first.
  open(true);
  EXPECT_FALSE(findNamed(h->engine().stage(), "sceneTutorial"));
}

}  // namespace
