// The result screen: best records, their improvement texts, replay / next / share by taps and
// by keys, and the story road.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "app/focus.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "engine/io/files.h"
#include "engine/log.h"
#include "scenes/result_fixture.h"
#include "scenes/result_records.h"
#include "scenes/story_link.h"
#include "storage/local_data.h"
#include "story/achievements.h"

namespace {

using loom::gameContext;
using loom::localData::setLocalData;
using loom::localData::slot;
using resulttest::ResultFixture;

class ResultTest : public ::testing::Test, public ResultFixture {
 protected:
  void storeBest(int score, const std::string& rate) {
    setLocalData(slot({"PlayData", "startingpoint", 2, "score"}, score));
    setLocalData(slot({"PlayData", "startingpoint", 2, "rate"}, rate));
  }
  // Runs through the loading screen to the next scene.
  std::string sceneAfterLeaving() {
    h().runUntil(h().now() + 5000);
    return h().engine().scenes().currentName();
  }
};

TEST_F(ResultTest, FirstClearSetsBothMarksAndWritesBothBests) {
  enter(freePlay(812345, "97.25"));
  const auto& pd = gameContext().playData;
  EXPECT_TRUE(pd.isNewHighScore.value_or(false));
  EXPECT_TRUE(pd.isNewHighRate.value_or(false));
  EXPECT_EQ(pd.deltaScore, 812345);
  EXPECT_DOUBLE_EQ(pd.deltaRate.value_or(0), 97.25);
  EXPECT_EQ(text("scoreImprovement"), " + 812345");
  EXPECT_EQ(text("rateImprovement"), " + 97.25 %");
  EXPECT_EQ(text("rate"), "97.25%");
  EXPECT_EQ(text("score"), "812345");
  EXPECT_EQ(text("white"), "40");
  EXPECT_EQ(storedScore(), 812345);
  EXPECT_EQ(storedRate(), "97.25");  // the rate text, as the play had it
  // The connection dim went down at the timer's first firing.
  EXPECT_TRUE(gameContext().connectionDim.expired());
}

struct BestCase {
  int storedScore;
  std::string storedRate;
  int score;
  std::string rate;
  std::string scoreText, rateText;
  int scoreAfter;
  std::string rateAfter;
};

// Autoplay (or a replay) is watched, not played: the result shows it marked and keeps nothing.
TEST_F(ResultTest, AWatchedPlayIsMarkedAndStoresNoBestCounterOrAchievement) {
  auto pd = freePlay(990000, "100.00");
  pd.watchMode = std::string(loom::AUTOPLAY_WATCH);
  enter(pd);
  EXPECT_TRUE(node("watchMark"));
  EXPECT_EQ(text("score"), "990000");
  EXPECT_FALSE(storedScore());
  EXPECT_FALSE(storedRate());
  EXPECT_EQ(loom::achievements::counter("playCount"), 0);
  EXPECT_TRUE(notifications().empty());
  enter(freePlay(990000, "100.00"));  // the same play for real keeps its best and counts
  EXPECT_FALSE(node("watchMark"));
  EXPECT_EQ(storedScore(), 990000);
  EXPECT_EQ(loom::achievements::counter("playCount"), 1);
}

TEST_F(ResultTest, ImprovementsAgainstStoredBests) {
  const BestCase cases[] = {
      // An equal score is no best; the rate is judged on its own.
      {5000, "96.50", 5000, "97.25", "BEST 5000", " + 0.75 %", 5000, "97.25"},
      // Hundredths of the two texts: exactly 0.15, not the 0.14 a double floor gives.
      {5000, "96.95", 5100, "97.10", " + 100", " + 0.15 %", 5100, "97.10"},
      // Lower on both: nothing written.
      {9000, "99.00", 8000, "98.99", "BEST 9000", "BEST 99.00 %", 9000, "99.00"},
      // Whole numbers print without decimals.
      {100, "90.00", 200, "91.00", " + 100", " + 1 %", 200, "91.00"},
      {100, "90.00", 200, "90.50", " + 100", " + 0.5 %", 200, "90.50"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate + " over " + c.storedRate);
    storeBest(c.storedScore, c.storedRate);
    enter(freePlay(c.score, c.rate));
    EXPECT_EQ(text("scoreImprovement"), c.scoreText);
    EXPECT_EQ(text("rateImprovement"), c.rateText);
    EXPECT_EQ(storedScore(), c.scoreAfter);
    EXPECT_EQ(storedRate(), c.rateAfter);
  }
}

TEST_F(ResultTest, RateHundredthsOfRateTexts) {
  using loom::resultRecords::rateHundredths;
  EXPECT_EQ(rateHundredths("97.10"), 9710);
  EXPECT_EQ(rateHundredths("07.25"), 725);
  EXPECT_EQ(rateHundredths("100.00"), 10000);
  EXPECT_EQ(rateHundredths("0"), 0);
  EXPECT_EQ(rateHundredths("97.1"), 9710);
  for (const char* bad : {"", ".5", "9a.00", "97.123", "-1.00"})
    EXPECT_FALSE(rateHundredths(bad)) << bad;
}

TEST_F(ResultTest, ReplayBelowTheBestShowsZeroesAndStopsTheResultSound) {
  enter(freePlay(700000, "95.00"));
  ASSERT_EQ(text("scoreImprovement"), " + 700000");
  ASSERT_TRUE(gameContext().sfxLoadList.count("bgm_result"));
  int playing = 0;
  for (int ch = 2; ch <= engine::kAudioChannels; ++ch)
    playing += h().engine().audio().isPlaying(ch);
  ASSERT_EQ(playing, 1);  // the result music
  tap("replay");
  EXPECT_FALSE(gameContext().gateOpen());
  EXPECT_FALSE(gameContext().isBGMPlaying);
  for (int ch = 2; ch <= engine::kAudioChannels; ++ch)  // the result music has stopped
    EXPECT_FALSE(h().engine().audio().isPlaying(ch)) << ch;
  EXPECT_EQ(sceneAfterLeaving(), "playScene");
  // The replay keeps the record; the play writes a lower outcome into it.
  auto& pd = gameContext().playData;
  EXPECT_EQ(pd.trackName, "startingpoint");
  pd.score = 600000;
  pd.rate = "94.00";
  enterAgain();
  EXPECT_FALSE(pd.isNewHighScore.value_or(true));
  EXPECT_FALSE(pd.isNewHighRate.value_or(true));
  EXPECT_FALSE(pd.deltaScore || pd.deltaRate);
  EXPECT_EQ(text("scoreImprovement"), "BEST 700000");
  EXPECT_EQ(text("rateImprovement"), "BEST 95.00 %");
  EXPECT_EQ(storedScore(), 700000);
}

TEST_F(ResultTest, AnUnclearedFreePlayWritesNoBest) {
  auto pd = freePlay(1000, "50.00");
  pd.isCleared = false;
  enter(pd);
  EXPECT_FALSE(storedScore());
  EXPECT_EQ(text("scoreImprovement"), "");
}

// The chart played reads beside the jacket, and a rate reads with two decimals even when the
// record holds none (a play that judged nothing).
TEST_F(ResultTest, TheDifficultyAndAnUnjudgedRateRead) {
  const struct {
    int diff;
    std::optional<std::string> rate;
    const char *name, *shown;
  } cases[] = {{1, "0", "EASY", "00.00%"},
               {2, std::nullopt, "NORMAL", "00.00%"},
               {3, "97.25", "HARD", "97.25%"}};
  for (const auto& c : cases) {
    auto pd = freePlay(1000, "0");
    pd.lvCursor = pd.diffIndex = c.diff;
    pd.rate = c.rate;
    pd.isCleared = false;
    enter(pd);
    EXPECT_EQ(text("difficulty"), c.name);
    EXPECT_EQ(text("level"), "LV 05");
    EXPECT_EQ(text("rate"), c.shown);
  }
}

TEST_F(ResultTest, TheInputGateStopsTapsAndKeysUntilItOpens) {
  gameContext().playData = freePlay(1000, "90.00");
  ASSERT_TRUE(h().engine().scenes().gotoScene("result"));
  h().runUntil(h().now() + 500);
  tap("next");
  press("escape");
  press("return");
  EXPECT_TRUE(gameContext().playData.trackName);
  EXPECT_EQ(h().engine().scenes().currentName(), "result");
  h().runUntil(h().now() + 600);
  ASSERT_TRUE(gameContext().gateOpen());
}

TEST_F(ResultTest, NextEmptiesTheRecordAndGoesToMusicSelectByTapOrKey) {
  for (const char* way : {"tap", "escape", "return"}) {
    SCOPED_TRACE(way);
    enter(freePlay(1000, "90.00"));
    if (std::string(way) == "tap")
      tap("next");
    else
      press(way);  // the focus starts on next; Escape is the way out
    EXPECT_FALSE(gameContext().playData.trackName);
    EXPECT_EQ(sceneAfterLeaving(), "musicSelect");
  }
}

TEST_F(ResultTest, ShareSavesThePictureAndCopiesTheMessageByTapOrKey) {
  for (const char* way : {"tap", "keys"}) {
    SCOPED_TRACE(way);
    enter(freePlay(812345, "97.25"));
    const std::string picture = engine::files::pathFor("share.jpg", engine::Dir::Documents);
    engine::files::removeFile(picture);
    if (std::string(way) == "tap") {
      tap("share");
    } else {
      press("left");  // shows the highlight on next
      press("left");  // share
      press("return");
    }
    EXPECT_EQ(h().backend().clipboardText(),
              "Exploration Complete!\nStarting Point Played, \n812345 Score, 97.25% Achieved!"
              "\n\n#TenvraLoom");
    const auto bytes = engine::files::readFile(picture);
    ASSERT_TRUE(bytes && bytes->size() > 1000);
    EXPECT_EQ(bytes->substr(0, 2), "\xFF\xD8");  // a JPEG
    const auto notes = notifications();
    ASSERT_FALSE(notes.empty());
    EXPECT_NE(notes.back().find("share.jpg"), std::string::npos) << notes.back();
    EXPECT_EQ(h().engine().scenes().currentName(), "result");
  }
}

// The picture replaces whatever stands at its name: a link there does not lead the write to its
// target (or, dangling, to a new file outside the documents), and a FIFO does not freeze the game.
TEST_F(ResultTest, ShareReplacesALinkOrFifoAtItsNameWithoutWritingThroughIt) {
  namespace fs = std::filesystem;
  const std::string picture = engine::files::pathFor("share.jpg", engine::Dir::Documents);
  const std::string outside = fs::path(h().dataDir()).parent_path().string() + "/" +
                              fs::path(h().dataDir()).filename().string() + "-outside";
  ASSERT_TRUE(engine::files::writeFile(outside, "precious"));
  const std::string dangling = outside + "-new";
  struct Case {
    const char* name;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"link", [&] { fs::create_symlink(outside, picture); }},
      {"dangling link", [&] { fs::create_symlink(dangling, picture); }},
      {"fifo", [&] { ASSERT_EQ(::mkfifo(picture.c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    enter(freePlay(812345, "97.25"));
    engine::files::removeFile(picture);
    c.plant();
    tap("share");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(picture)));
    const auto bytes = engine::files::readFile(picture);
    ASSERT_TRUE(bytes && bytes->size() > 1000);
    EXPECT_EQ(bytes->substr(0, 2), "\xFF\xD8");
  }
  EXPECT_EQ(engine::files::readFile(outside), "precious");
  EXPECT_FALSE(fs::exists(dangling));
  engine::files::removeFile(outside);
}

TEST_F(ResultTest, ShareMessageByLanguage) {
  using loom::resultRecords::shareMessage;
  EXPECT_EQ(shareMessage("jp", "星", 900, "99.00"),
            "旅行完了！ #TenvraLoom で 星楽曲で旅行！\nスコア:900！ 99.00% 達成！");
  const std::string kr = "여행 완료! #TenvraLoom 에서 별곡으로 여행!\n900점 획득! 99.00% 달성!";
  EXPECT_EQ(shareMessage("kr", "별", 900, "99.00"), kr);
  EXPECT_EQ(shareMessage("id", "별", 900, "99.00"), kr);
}

class StoryResultTest : public ResultTest {
 protected:
  std::vector<std::pair<std::string, int>> started;
  int outcomes = 0;

  loom::PlayData storyPlay(bool cleared) {
    auto pd = freePlay(900000, "98.00");
    pd.isStory = true;
    pd.isCleared = cleared;
    return pd;
  }
  void setMission() {
    auto& m = gameContext().mission;
    m.chapterName = "varenne";
    m.index = 4;
    m.chapterDisplayName = "Varenne";
  }
  // A story that passes or fails the mission and lays a dim that a tap removes.
  void linkStory(bool passes) {
    auto& link = loom::storyLink::link();
    link.missionOutcome = [this, passes](const engine::NodePtr& view) {
      ++outcomes;
      auto dim = engine::display::newRect(view.get(), 360, 640, 720, 1280);
      dim->name = "missionDim";
      dim->fill = {0, 0, 0, 0.6};
      engine::NodeRef ref = dim;
      dim->onTap = [ref](const engine::TapEvent&) {
        if (!loom::gameContext().gateOpen()) return true;
        if (auto d = ref.lock()) d->removeSelf();
        return true;
      };
      return passes;
    };
    link.startStory = [this](const std::string& chapter, int index, const engine::NodePtr&,
                             const std::string& displayName) {
      EXPECT_EQ(displayName, "Varenne");
      started.emplace_back(chapter, index);
    };
  }
};

TEST_F(StoryResultTest, NothingIsWrittenAndShareIsDimmedAndDead) {
  setMission();
  enter(storyPlay(true));
  EXPECT_FALSE(storedScore());
  EXPECT_FALSE(storedRate());
  EXPECT_EQ(text("scoreImprovement"), "");
  EXPECT_DOUBLE_EQ(node("share")->alpha, 0.4);
  tap("share");
  press("left");
  press("left");
  press("return");  // share is not among the keys' items: left lands on replay
  EXPECT_TRUE(h().backend().clipboardText().empty());
  EXPECT_FALSE(engine::files::exists(engine::files::pathFor("share.jpg")));
  EXPECT_EQ(sceneAfterLeaving(), "playScene");
}

TEST_F(StoryResultTest, AWatchedMissionRunsNoOutcomeAndNextRepeatsIt) {
  setMission();
  linkStory(true);
  auto pd = storyPlay(true);
  pd.watchMode = std::string(loom::AUTOPLAY_WATCH);
  enter(pd);
  EXPECT_EQ(outcomes, 0);
  EXPECT_TRUE(node("watchMark"));
  press("escape");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], std::make_pair(std::string("varenne"), 4));
}

TEST_F(StoryResultTest, WithoutAStoryNextGoesToStoryMode) {
  setMission();
  engine::LogCapture logs;
  enter(storyPlay(true));
  tap("next");
  EXPECT_EQ(sceneAfterLeaving(), "storyMode");
  EXPECT_TRUE(gameContext().playData.trackName);  // the story road leaves the record alone
}

TEST_F(StoryResultTest, NextGoesOnWhenPassedAndRepeatsOtherwise) {
  struct Case {
    bool cleared, passes;
    int index, outcomesRun;
  };
  for (const Case c : {Case{true, true, 5, 1}, Case{true, false, 4, 1}, Case{false, true, 4, 1}}) {
    SCOPED_TRACE(std::to_string(c.cleared) + std::to_string(c.passes));
    started.clear();
    outcomes = 0;
    setMission();
    linkStory(c.passes);
    enter(storyPlay(c.cleared));
    EXPECT_EQ(outcomes, c.outcomesRun);
    if (c.outcomesRun) {
      // The cards' dim takes the first key as its tap; the screen's buttons wait below it.
      ASSERT_TRUE(node("missionDim"));
      press("escape");
      EXPECT_FALSE(node("missionDim"));
      EXPECT_TRUE(started.empty());
    }
    press("escape");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], std::make_pair(std::string("varenne"), c.index));
  }
}

}  // namespace
