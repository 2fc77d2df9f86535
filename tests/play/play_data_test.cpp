/*
 * Checks how play requests are built for a free play, a mission and the tutorial, and how they are
 * validated and reset. Each builder's result is read back field by field and then given to
 * playKind, which must tell the three apart. The tests share no state, as track() makes a new
 * TrackInfo on every call.
 */
#include "play/play_data.h"

#include <gtest/gtest.h>

namespace loom {
namespace {

TrackInfo track() {
  TrackInfo t;
  t.id = "startingpoint";
  t.displayName = "Starting Point";
  t.composer = "someone";
  t.diff = {"01", "04", "08"};
  t.bpm = 160;
  t.hash = "abc";
  return t;
}

TEST(PlayData, FreePlayRequest) {
  const PlayData d = freePlayRequest(track(), 3);
  EXPECT_EQ(d.trackName, "startingpoint");
  EXPECT_EQ(d.trackDisplayName, "Starting Point");
  // The difficulty counts from 1, so 3 picks the third entry of `diff`.
  EXPECT_EQ(d.level, "08");
  EXPECT_EQ(d.judgeMode, 3);
  EXPECT_EQ(d.diffIndex, 3);
  EXPECT_EQ(d.lvCursor, 3);
  EXPECT_EQ(d.gaugeMode, 1);
  EXPECT_EQ(d.bpm, 160);
  EXPECT_EQ(d.isLocal, false);
  EXPECT_FALSE(d.isStory);
  EXPECT_FALSE(d.judge);
  EXPECT_TRUE(isCompleteRequest(d));
  EXPECT_EQ(playKind(d), PlayKind::Free);

  TrackInfo local = track();
  // With no display name the request falls back to the track's id.
  local.displayName.reset();
  local.lock = "local";
  const PlayData l = freePlayRequest(local, 1);
  EXPECT_EQ(l.isLocal, true);
  EXPECT_EQ(l.trackDisplayName, "startingpoint");
}

TEST(PlayData, MissionRequest) {
  MissionInfo m{2, 4, 5, {ConditionList{"isCleared"}, ConditionList{"rateOver90"}, {}}};
  const PlayData d = missionRequest(track(), m);
  EXPECT_EQ(d.isStory, true);
  EXPECT_EQ(d.level, "04");
  EXPECT_EQ(d.lvCursor, 2);
  EXPECT_EQ(d.judgeMode, 4);
  EXPECT_EQ(d.gaugeMode, 5);
  // A mission sets lvCursor but leaves diffIndex empty, unlike a free play.
  EXPECT_FALSE(d.diffIndex);
  EXPECT_EQ((*d.clearCondition)[1], ConditionList{"rateOver90"});
  EXPECT_EQ(playKind(d), PlayKind::Mission);
}

TEST(PlayData, TutorialRequest) {
  int ran = 0;
  std::vector<PlayAction> actions(30, [&] { ++ran; });
  const PlayData d = tutorialRequest("Tutorial Track", "composer", actions, [&] { ran += 100; });
  EXPECT_EQ(d.isEvent, "tutorialGame");
  EXPECT_EQ(d.bpm, 108);
  EXPECT_EQ(d.level, "00");
  EXPECT_EQ(d.onComplete, "story.tutorial.tutorial_2");
  ASSERT_EQ(d.event->size(), 30u);
  (*d.event)[29]();
  (*d.onCompleteBehavior)();
  // One action adds 1 and the completion adds 100, so 101 means each ran once.
  EXPECT_EQ(ran, 101);
  EXPECT_EQ(playKind(d), PlayKind::Event);
  EXPECT_TRUE(isCompleteRequest(d));
}

// The request is rebuilt before each change, so only one field is bad at a time. Gauge row 6 is
// just above the valid rows and judge mode 0 just below.
TEST(PlayData, CompleteRequestNeedsTheFieldsAndValidRows) {
  PlayData d = freePlayRequest(track(), 1);
  d.bpm.reset();
  EXPECT_FALSE(isCompleteRequest(d));
  d = freePlayRequest(track(), 1);
  d.gaugeMode = 6;
  EXPECT_FALSE(isCompleteRequest(d));
  d = freePlayRequest(track(), 1);
  d.judgeMode = 0;
  EXPECT_FALSE(isCompleteRequest(d));
  EXPECT_FALSE(isCompleteRequest(PlayData{}));
}

TEST(PlayData, ResetOutcomeForAReplay) {
  MissionInfo m{1, 1, 4, {}};
  PlayData d = missionRequest(track(), m);
  d.judge = PerGrade<int>{0, 5, 4, 3, 2};
  d.rate = "55.00";
  d.score = 900;
  d.isFinished = true;
  resetOutcome(d);
  EXPECT_EQ(d.judge, (PerGrade<int>{}));
  EXPECT_EQ(d.rate, "0");
  EXPECT_EQ(d.score, 0);
  // The gauge returns to this mission's starting value, not to 0 like the score.
  EXPECT_EQ(d.gaugeValue, 3);
  EXPECT_EQ(d.trackName, "startingpoint");  // the request stays
}

TEST(PlayData, LevelAndDownloadPath) {
  PlayData d;
  EXPECT_FALSE(levelNumber(d));
  d.level = "09";
  // The leading zero is read as decimal, so "09" is 9.
  EXPECT_EQ(levelNumber(d), 9);
  d.level = "x1";
  EXPECT_FALSE(levelNumber(d));
  EXPECT_EQ(chartDownloadPath("startingpoint", "04"),
            "/DataDownload/TrackData/startingpoint/04.bms");
}

}  // namespace
}  // namespace loom
