// A mission play that passed nothing, on the real result screen: it says the mission failed,
// why, and what to try, before "next" opens the same mission again. Screenshots of the card in
// each language go to build/screenshots/.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/game_context.h"
#include "engine/engine.h"
#include "scenes/result_fixture.h"
#include "story/story_data.h"
#include "story/story_manager.h"

namespace {

namespace fs = std::filesystem;
using loom::gameContext;

class Blank : public engine::Scene {};

engine::NodePtr named(const engine::NodePtr& n, const std::string& name) {
  if (!n || n->dead) return nullptr;
  if (n->name == name) return n;
  for (const auto& c : n->children)
    if (auto hit = named(c, name)) return hit;
  return nullptr;
}

class MissionFailed : public ::testing::Test, public resulttest::ResultFixture {
 protected:
  void SetUp() override {
    h().engine().scenes().registerScene("mission", [] { return std::make_unique<Blank>(); });
    loom::storyManager::installLinks();
  }
  // Mission `k` of `chapter` (story index 2k), played to the result with these BLUE counts.
  void play(const std::string& chapter, int k, bool cleared, int blue) {
    auto list = loom::storyData::chapterList(chapter);
    ASSERT_TRUE(list);
    gameContext().mission = {.chapterTable = *loom::storyData::chapterEntry(*list, 2 * k),
                             .chapterName = chapter,
                             .chapterDisplayName = chapter,
                             .index = 2 * k};
    const auto& entry = *gameContext().mission.chapterTable;
    std::array<loom::ConditionList, 3> c;
    const char* names[] = {"easy", "normal", "hard"};
    for (size_t i = 0; i < 3; ++i)
      for (const auto& w : entry[names[i]]["condition"]) c[i].push_back(w);
    auto pd = freePlay(20000, "60.00");
    pd.isStory = true;
    pd.isCleared = cleared;
    pd.clearCondition = c;
    pd.judge = loom::PerGrade<int>{0, blue, 0, 0, 300};
    pd.gauge = cleared ? 40 : 0;
    enter(pd);
  }
  std::string shown(const std::string& name) {
    auto n = named(h().engine().scenes().find("result")->view, name);
    return n ? n->text.text : "<none>";
  }
};

TEST_F(MissionFailed, ItSaysWhyAndWhatToTryAndNextOpensTheSameMissionAgain) {
  struct Case {
    const char* chapter;
    int mission;
    bool cleared;
    int blue;
    const char* reason;
    const char* tip;
  };
  const Case cases[] = {
      // The gauge emptied before the end.
      {"ostrel", 1, false, 120, "The gauge ran empty and ended the play early.",
       "Every miss drains the gauge. Watch the notes closely,\nor try a slower note speed under "
       "OPTION."},
      // Played to the end, but 599 BLUE meets none of mission 4's objectives.
      {"ostrel", 4, true, 599, "This play met none of the three objectives.",
       "Get 600 BLUE or more"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.chapter) + " " + std::to_string(c.mission));
    play(c.chapter, c.mission, c.cleared, c.blue);
    EXPECT_EQ(shown("failedHead"), "MISSION FAILED");
    EXPECT_EQ(shown("failedReason"), c.reason);
    EXPECT_EQ(shown("failedTip"), c.tip);
    EXPECT_EQ(shown("failedNext"), "NEXT takes you into this mission again.");
    // The card goes with a key as with a tap; "next" then takes the mission again.
    press("return");
    EXPECT_EQ(shown("failedHead"), "<none>");
    press("return");
    h().runUntil(h().now() + 5000);  // through the loading screen
    EXPECT_EQ(h().engine().scenes().currentName(), "mission");
    EXPECT_EQ(gameContext().mission.index, 2 * c.mission);
  }
}

TEST_F(MissionFailed, APassedMissionShowsNoFailure) {
  play("ostrel", 4, true, 650);
  EXPECT_EQ(shown("failedHead"), "<none>");
}

TEST_F(MissionFailed, TheCardInEachLanguage) {
  const std::string out = std::string(LOOM_TEST_BINARY_DIR) + "/screenshots";
  fs::create_directories(out);
  for (const char* lan : {"kr", "jp", "en"}) {
    gameContext().curLan = lan;
    play("varenne", 4, false, 80);
    h().runUntil(h().now() + 1000);
    EXPECT_NE(shown("failedHead"), "<none>");
    ASSERT_TRUE(h().engine().screenshot(out + "/story_result_mission_failed_" + lan + ".png"));
  }
  gameContext().curLan = "en";
  play("ostrel", 4, true, 599);
  h().runUntil(h().now() + 1000);
  ASSERT_TRUE(h().engine().screenshot(out + "/story_result_mission_failed_objective_en.png"));
}

}  // namespace
