// The play scene on the headless backend: the clock, keys, pause, the ends, failures and
// screenshots of a running play.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/focus.h"
#include "app/game_context.h"
#include "engine/log.h"
#include "play/key_bindings.h"
#include "play/play_scene.h"
#include "play/play_scene_impl.h"
#include "play_scene_fixture.h"
#include "support/headless.h"

namespace {

namespace fs = std::filesystem;
using loom::gameContext;

// 120 BPM, 2000 ms a measure. Lane 1 notes at 2000, 2500, 3000, 3500; a long note on lane 2
// from 2000 to 3000; a gate pair from 4000 to 5000 and a gate note at 6000; three event
// markers from 6000.
constexpr const char* kChart =
    "#PLAYER 1\n#BPM 120\n#STAGEFILE s.png\n\n*---------------------- MAIN DATA FIELD\n"
    "#00001:0A\n#00111:01010101\n#00152:0101\n#00256:0101\n#00314:01\n#00301:999999\n";

using playtest::find;

class PlaySceneTest : public playtest::PlaySceneFixture {
 protected:
  void simulator(bool on) { h->engine().platform().isSimulator = on; }
  // Starts a free play of kChart (or `chart`) lasting `duration` ms of music.
  void start(double duration = 7000, const std::string& chart = kChart) {
    request(chart, loom::EASY, {.musicDurationMs = duration});
    h->engine().scenes().gotoScene("playScene");
  }
  // Engine time of a play-clock time (set-up ran at `setupAt`, nothing paused).
  double at(double clock, double setupAt = 0) { return clock + setupAt + 3500; }
};

TEST_F(PlaySceneTest, ClockStartsAtMinus3500AndTheChartTempoReplacesTheRequestOne) {
  engine::LogCapture logs;
  start();
  h->runFrames(1);
  EXPECT_NEAR(scene().playClock(), -3500 + engine::kFrameMs,
              5e-4);  // the clock is kept in whole microseconds
  // The log says so, for a reader that times its touches to the chart.
  EXPECT_TRUE(logs.contains("Play clock: chart time 0 in 3500 ms"));
  EXPECT_EQ(gameContext().playData.bpm, 120);
  EXPECT_EQ(gameContext().playData.rate, "0");
  EXPECT_EQ(gameContext().curScene, "playScene");
}

TEST_F(PlaySceneTest, KeysJudgeAgainstTheLastFrameAndTheEndComesAtDurationPlus1000) {
  engine::LogCapture logs;
  start(4000);
  for (double t : {2000.0, 2500.0, 3000.0, 3500.0}) h->backend().pressKey(at(t), "s");
  h->backend().key(at(1900), "f", "down");  // the long note on lane 2, held through
  h->backend().key(at(3100), "f", "up");
  h->runUntil(at(4970));
  EXPECT_FALSE(gameContext().playData.isFinished.has_value());
  h->runUntil(at(5010));
  auto& pd = gameContext().playData;
  ASSERT_TRUE(pd.isFinished.value_or(false));
  EXPECT_TRUE(pd.isCleared.value_or(false));
  const auto judge = *pd.judge;
  EXPECT_GE(judge[loom::BLUE], 6);  // four notes, the head and its ticks
  EXPECT_EQ(judge[loom::WHITE] + judge[loom::YELLOW] + judge[loom::RED], 0);
  EXPECT_EQ(pd.maxCombo, judge[loom::BLUE]);
  EXPECT_EQ(pd.rate, "100.00");
  EXPECT_TRUE(logs.contains("gameover Called."));
  EXPECT_TRUE(logs.contains("Play outcome: score " + std::to_string(pd.score.value_or(-1)) +
                            ", rate 100.00%, BLUE " + std::to_string(judge[loom::BLUE]) +
                            " WHITE 0 YELLOW 0 RED 0, max combo " +
                            std::to_string(pd.maxCombo.value_or(-1))));
  h->runUntil(h->now() + 5000);
  EXPECT_EQ(h->engine().scenes().currentName(), "result");
}

TEST_F(PlaySceneTest, PauseForTenSecondsKeepsTheClockAndResumeCountsInWithTheNotesStill) {
  start(40000);
  h->runUntil(at(20000));
  const double before = scene().playClock();
  h->backend().pressKey(h->now() + 1, "q");
  h->runFrames(2);
  EXPECT_TRUE(scene().isPaused());
  EXPECT_FALSE(gameContext().gateOpen());
  const double pausedClock = scene().playClock();
  EXPECT_EQ(pausedClock, before);  // the key came before the frame's update
  h->runUntil(h->now() + 10000);
  EXPECT_EQ(scene().playClock(), pausedClock);
  // The resume button sits at (360, 440); then 3, 2, 1 with the clock still standing.
  h->backend().tap(h->now() + 1, 360, 440);
  h->runFrames(3);
  EXPECT_TRUE(scene().countingIn());
  const double countStart = h->now();
  for (int digit : {3, 2, 1}) {
    h->runUntil(countStart + (3 - digit) * loom::kCountInStepMs + 100);
    EXPECT_TRUE(scene().isPaused()) << digit;
    EXPECT_EQ(scene().playClock(), pausedClock) << digit;
    EXPECT_TRUE(find(h->engine().stage(), "countIn_" + std::to_string(digit))) << digit;
  }
  h->runUntil(countStart + 3 * loom::kCountInStepMs + 3 * engine::kFrameMs);
  EXPECT_FALSE(scene().isPaused());
  EXPECT_TRUE(gameContext().gateOpen());
  EXPECT_FALSE(find(h->engine().stage(), "countIn"));
  EXPECT_NEAR(scene().playClock(), pausedClock + 3 * engine::kFrameMs, 2 * engine::kFrameMs);
}

// The menu is a modal focus layer: the arrows move its focus, Return presses, Escape resumes
// (in a player's build Escape also opens it), and a pause during the count-in brings it back.
TEST_F(PlaySceneTest, ThePauseMenuTakesKeysAndEscapeOpensAndResumesIt) {
  start(60000);
  h->runUntil(at(1000));
  auto& b = h->backend();
  b.pressKey(h->now() + 1, "escape");
  h->runFrames(3);
  ASSERT_TRUE(scene().pauseMenuOpen());
  auto layer = loom::ui::topLayer();
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->focused(), 0);    // resume
  b.pressKey(h->now() + 1, "down");  // the first arrow shows the highlight
  b.pressKey(h->now() + 40, "down");
  h->runFrames(5);
  EXPECT_EQ(layer->focused(), 1);  // restart
  b.pressKey(h->now() + 1, "up");
  b.pressKey(h->now() + 40, "space");  // Select; not the gate lane while paused
  h->runFrames(5);
  EXPECT_FALSE(scene().pauseMenuOpen());
  EXPECT_TRUE(scene().countingIn());
  b.pressKey(h->now() + 1, "q");  // during the count-in: the menu again, the clock unmoved
  h->runFrames(3);
  ASSERT_TRUE(scene().pauseMenuOpen());
  const double clock = scene().playClock();
  b.pressKey(h->now() + 1, "escape");
  h->runUntil(h->now() + 3 * loom::kCountInStepMs + 100);
  EXPECT_FALSE(scene().isPaused());
  EXPECT_NEAR(scene().playClock(), clock + 100, 3 * engine::kFrameMs);
  EXPECT_FALSE(gameContext().playData.isFinished.has_value());
  // Exit by keys: Down twice from resume, Return.
  b.pressKey(h->now() + 1, "escape");
  for (int i = 0; i < 2; ++i) b.pressKey(h->now() + 40 + 40 * i, "down");
  b.pressKey(h->now() + 200, "return");
  h->runUntil(h->now() + 5000);
  EXPECT_EQ(h->engine().scenes().currentName(), "musicSelect");
}

// A player's build: Escape pauses, F10 and F2 do nothing, and a stored autoplay is not used.
// The simulator keeps the forced ends and autoplay, which makes the play a marked watch.
TEST_F(PlaySceneTest, ForcedEndsAndAutoplayAreTheSimulatorsAndAutoplayIsAMarkedWatch) {
  gameContext().setSettingValue("autoPlay", true);
  start(4000);
  h->backend().pressKey(at(100), "f10");
  h->backend().pressKey(at(140), "f2");
  h->runUntil(at(5010));
  auto& pd = gameContext().playData;
  ASSERT_TRUE(pd.isFinished.value_or(false));  // by the music, not by F10
  EXPECT_TRUE(pd.isCleared.value_or(false));
  EXPECT_EQ((*pd.judge)[loom::BLUE], 0);  // no autoplay: every note went by
  EXPECT_FALSE(pd.watchMode);
  EXPECT_EQ(gameContext().getSettingValue("autoPlay").value_or(nullptr),
            true);  // F2 did not toggle it

  simulator(true);
  start(60000);
  h->runFrames(5);
  EXPECT_EQ(pd.watchMode, "AUTOPLAY");
  EXPECT_TRUE(find(h->engine().stage(), "watchMark"));
  h->backend().pressKey(h->now() + 1, "f2");  // off again: still a watch, to the end
  h->runFrames(3);
  EXPECT_EQ(gameContext().getSettingValue("autoPlay").value_or(nullptr), false);
  EXPECT_EQ(pd.watchMode, "AUTOPLAY");
  h->backend().pressKey(h->now() + 1, "escape");
  h->runFrames(3);
  EXPECT_TRUE(pd.isCleared.value_or(false));

  start(60000);  // autoplay is off now: a real play, unmarked
  EXPECT_FALSE(pd.watchMode);
  EXPECT_FALSE(find(h->engine().stage(), "watchMark"));
  h->backend().pressKey(h->now() + 100, "f10");
  h->runUntil(h->now() + 200);
  EXPECT_TRUE(pd.isFinished.value_or(false));
  EXPECT_FALSE(pd.isCleared.value_or(true));
}

TEST_F(PlaySceneTest, SpeedKeysGoBelowZero) {
  start(60000);
  h->runFrames(5);
  engine::LogCapture logs;
  for (int i = 0; i < 20; ++i) h->backend().pressKey(h->now() + 1 + i * 40, "2");
  h->runUntil(h->now() + 1000);
  EXPECT_EQ(scene().speedFactor(), 0);
  EXPECT_TRUE(logs.contains("Speed Factor decreased 5% (0%)"));
}

TEST_F(PlaySceneTest, ExtraEventMarkersAreLoggedAndTheActionsRunInOrder) {
  std::vector<int> ran;
  start(8000);
  gameContext().playData.event =
      std::vector<loom::PlayAction>{[&] { ran.push_back(1); }, [&] { ran.push_back(2); }};
  engine::LogCapture logs;
  h->runUntil(at(7500));
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_TRUE(logs.contains("NO EVENT ON 3"));
}

TEST_F(PlaySceneTest, AnUnreadableChartShowsAMessageAndGoesBackToMusicSelect) {
  engine::LogCapture logs;
  start(4000, "not a chart at all");
  EXPECT_FALSE(h->engine().frameListeners().size() > 1 && !scene().hasEnded());
  h->runFrames(60);
  // The message box's button is at (360, 835).
  h->backend().tap(h->now() + 1, 360, 835);
  h->runUntil(h->now() + 6000);
  EXPECT_EQ(h->engine().scenes().currentName(), "musicSelect");
}

TEST_F(PlaySceneTest, DownloadedTrackWithoutMusicGoesBackToMusicSelect) {
  const std::string path = dir.path() + "/c.bms";
  ASSERT_TRUE(engine::files::writeFile(path, kChart));
  loom::PlaySceneOverrides o;
  o.chartFile = path;  // music from the documents directory, which has none
  loom::setPlaySceneOverrides(o);
  auto& pd = gameContext().playData;
  pd.trackName = "nosuchtrack";
  pd.level = "01";
  pd.judgeMode = pd.gaugeMode = pd.lvCursor = 1;
  pd.bpm = 120;
  engine::LogCapture logs;
  h->engine().scenes().gotoScene("playScene");
  EXPECT_TRUE(logs.contains("bgm error"));
  h->runUntil(h->now() + 6000);
  EXPECT_EQ(h->engine().scenes().currentName(), "musicSelect");
}

TEST_F(PlaySceneTest, TouchesPressLanesByAreaAndSlidesPressTheNewLane) {
  start(8000);
  h->runUntil(at(1000));
  // The long note on lane 2 runs from 2000 to 3000. Two fingers hold lane 2 (x 200..360 while
  // the gate is closed); lifting one keeps it held, so every tick stays BLUE.
  auto& b = h->backend();
  b.touch(at(1900), 11, "began", 280, 900);
  b.touch(at(1900), 12, "began", 300, 950);
  b.touch(at(2300), 12, "ended", 300, 950);
  // A third finger starts on lane 1 and slides onto lane 2 at its start.
  b.touch(at(1990), 13, "began", 100, 900);
  b.touch(at(2005), 13, "moved", 250, 900);
  b.touch(at(2900), 11, "ended", 280, 900);
  b.touch(at(2900), 13, "ended", 250, 900);
  h->runUntil(at(3100));
  const auto judge = *gameContext().playData.judge;
  EXPECT_EQ(judge[loom::WHITE] + judge[loom::YELLOW], 0);
  // The third finger's press hit lane 1's note at 2000; the one at 2500 went by unhit.
  EXPECT_EQ(judge[loom::RED], 1);
  EXPECT_GE(judge[loom::BLUE], 4);  // that note, the head and its ticks
}

// A finger or a key let go while the pause menu is up must not leave its lane held after resume.
TEST_F(PlaySceneTest, ReleasesWhilePausedLetTheLaneGo) {
  start(40000);
  h->runUntil(at(1000));
  auto& b = h->backend();
  b.touch(at(1000), 21, "began", 280, 900);  // lane 2
  b.touch(at(1000), 22, "began", 450, 900);  // lane 3
  b.key(at(1000), "s", "down");              // lane 1
  h->runUntil(at(1100));
  ASSERT_TRUE(scene().laneHeld(1) && scene().laneHeld(2) && scene().laneHeld(3));
  b.pressKey(h->now() + 1, "q");
  h->runFrames(3);
  ASSERT_TRUE(scene().isPaused());
  b.touch(h->now() + 1, 21, "ended", 280, 900);
  b.touch(h->now() + 1, 22, "cancelled", 450, 900);
  b.key(h->now() + 1, "s", "up");
  b.touch(h->now() + 1, 23, "began", 100, 900);  // a new finger is still ignored
  h->runFrames(3);
  b.tap(h->now() + 1, 360, 440);  // resume, and the count-in
  h->runUntil(h->now() + 3 * loom::kCountInStepMs + 100);
  ASSERT_FALSE(scene().isPaused());
  for (int lane : {1, 2, 3}) EXPECT_FALSE(scene().laneHeld(lane)) << lane;
}

TEST_F(PlaySceneTest, RestartPlaysTheSameRequestAgainFromTheStart) {
  start(30000);
  h->backend().pressKey(at(2000), "s");
  h->runUntil(at(2600));
  EXPECT_GT((*gameContext().playData.judge)[loom::BLUE], 0);
  h->backend().pressKey(h->now() + 1, "q");
  h->runFrames(3);
  h->backend().tap(h->now() + 1, 360, 580);  // restart
  h->runUntil(h->now() + 5000);              // through the loading screen
  ASSERT_EQ(h->engine().scenes().currentName(), "playScene");
  auto& s = scene();
  EXPECT_FALSE(s.hasEnded());
  EXPECT_LT(s.playClock(), 0);  // back in the lead-in
  EXPECT_EQ(*gameContext().playData.judge, (loom::PerGrade<int>{}));
  // The new screen is there and drawn: the scene's view holds exactly one play screen.
  auto* view = h->engine().scenes().find("playScene")->view.get();
  int screens = 0;
  for (const auto& c : view->children) screens += c->name == "playScreen" && !c->dead;
  EXPECT_EQ(screens, 1);
  h->runUntil(h->now() + 6000);
  EXPECT_GT(s.playClock(), 1000);
}

TEST_F(PlaySceneTest, TutorialPauseButtonIsHiddenAndTakesNoTaps) {
  start(8000);
  gameContext().playData.isEvent = std::string(loom::TUTORIAL_EVENT);
  h->engine().scenes().gotoScene("playScene");  // set up again as the tutorial's play
  gameContext().isInputEnable = true;
  h->backend().tap(h->now() + 1, 60, 50);  // where the pause button would be
  h->runFrames(4);
  EXPECT_FALSE(scene().isPaused());
  h->backend().pressKey(h->now() + 1, "q");  // the desktop key still pauses
  h->runFrames(3);
  EXPECT_TRUE(scene().isPaused());
}

TEST_F(PlaySceneTest, ScreenshotsOfARunningPlay) {
  start(9000);
  const std::string out = std::string(LOOM_TEST_BINARY_DIR) + "/screenshots";
  fs::create_directories(out);
  h->backend().pressKey(at(2000), "s");
  h->runUntil(at(2100));
  EXPECT_TRUE(h->engine().screenshot(out + "/play_gate_closed.png"));
  h->runUntil(at(5600));
  EXPECT_TRUE(h->engine().screenshot(out + "/play_gate_open.png"));
  h->backend().pressKey(h->now() + 1, "escape");
  h->backend().pressKey(h->now() + 40, "down");  // shows the highlight on resume
  h->runUntil(h->now() + 400);
  EXPECT_TRUE(h->engine().screenshot(out + "/play_paused.png"));
  h->backend().pressKey(h->now() + 1, "return");
  h->runUntil(h->now() + loom::kCountInStepMs + 200);
  EXPECT_TRUE(h->engine().screenshot(out + "/play_count_in.png"));

  simulator(true);
  gameContext().setSettingValue("autoPlay", true);
  start(9000);
  h->runUntil(at(2300, h->now()));
  EXPECT_TRUE(h->engine().screenshot(out + "/play_watch_mode.png"));
  EXPECT_TRUE(fs::file_size(out + "/play_paused.png") > 1000);
}

TEST_F(PlaySceneTest, LosingTheWindowFocusPausesThePlayOnce) {
  start(40000);
  h->runUntil(at(1000));
  h->backend().loseFocus(h->now() + 1);
  h->runFrames(2);
  EXPECT_TRUE(scene().isPaused());
  const double pausedClock = scene().playClock();
  h->backend().loseFocus(h->now() + 1);  // again while paused: still the one pause
  h->runUntil(h->now() + 2000);
  EXPECT_TRUE(scene().isPaused());
  EXPECT_EQ(scene().playClock(), pausedClock);
  h->backend().tap(h->now() + 1, 360, 440);  // resume
  h->runFrames(3);
  h->backend().loseFocus(h->now() + 1);  // during the count-in: the menu again
  h->runFrames(3);
  EXPECT_TRUE(scene().pauseMenuOpen());
  h->backend().tap(h->now() + 1, 360, 440);
  h->runUntil(h->now() + 3 * loom::kCountInStepMs + 100);
  EXPECT_FALSE(scene().isPaused());
  simulator(true);
  h->backend().pressKey(h->now() + 1, "escape");
  h->runFrames(3);
  h->backend().loseFocus(h->now() + 1);  // the play is over: nothing left to pause
  h->runFrames(3);
  EXPECT_FALSE(scene().isPaused());
}

TEST_F(PlaySceneTest, TheKeyFileRebindsALaneAndABadLineIsLoggedAndIgnored) {
  engine::LogCapture logs;
  ASSERT_TRUE(engine::files::writeFile(engine::files::pathFor("keys.txt"),
                                       "# my keys\nLANE_1 = A\nLANE_9 = x\n"));
  start(4000);
  h->runFrames(1);
  EXPECT_TRUE(logs.contains("Key bindings: ignored line 3 (LANE_9 = x): no such entry"));
  for (double t : {2000.0, 2500.0}) h->backend().pressKey(at(t), "a");
  for (double t : {3000.0, 3500.0}) h->backend().pressKey(at(t), "d");  // no longer a lane key
  h->runUntil(at(5010));
  const auto judge = *gameContext().playData.judge;
  EXPECT_GE(judge[loom::BLUE], 2);
  EXPECT_GE(judge[loom::RED], 2);  // the notes under "d" went by
  loom::loadKeyBindings();         // no file in a fresh directory: the defaults again
}

}  // namespace

namespace {

// Screen x range of what a node draws (a group: of its children).
std::pair<double, double> screenSpan(const engine::Node& n) {
  double lo = 1e9, hi = -1e9;
  if (n.isGroup()) {
    for (const auto& c : n.children) {
      auto [a, b] = screenSpan(*c);
      lo = std::min(lo, a), hi = std::max(hi, b);
    }
    return {lo, hi};
  }
  const engine::Rect r = n.contentRect();
  const engine::Affine w = n.worldTransform();
  for (double x : {r.x, r.x + r.width}) {
    const double sx = w.apply({x, r.y}).x;
    lo = std::min(lo, sx), hi = std::max(hi, sx);
  }
  return {lo, hi};
}
double centreX(const engine::Node& n) {
  auto [a, b] = screenSpan(n);
  return (a + b) / 2;
}

// Left to right on the keyboard, the default keys play the lanes left to right on the screen,
// with the gate closed and open.
TEST(PlayLayout, TheDefaultKeysPlayTheLanesInTheOrderTheyAreDrawn) {
  loom::setKeyBindings(loom::parseKeyBindings("").keys);
  for (double open : {0.0, 1.0}) {
    double last = -1;
    for (const char* key : {"s", "d", "f", "j", "k", "l"}) {
      const auto lane = loom::laneForKey(key);
      ASSERT_TRUE(lane) << key;
      const double x = loom::laneScreenX(*lane, open);
      EXPECT_GT(x, last) << key << " gate " << open;
      last = x;
    }
  }
}

}  // namespace

// Lane 1 and the left stream carry notes through a gate pair from 4000 to 5000: every lane and
// button stays on the screen, the notes ride with their lanes, no frame jumps, and a pause
// holds the glide where it is.
TEST_F(PlaySceneTest, TheGateKeepsEveryLaneOnScreenAndTheNotesRideTheirLanesSmoothly) {
  start(9000,
        "#PLAYER 1\n#BPM 120\n\n*---------------------- MAIN DATA FIELD\n"
        "#00211:0000000001\n#00213:0000000001\n#00256:0101\n");
  h->runUntil(at(3950));
  auto& stage = h->engine().stage();
  std::map<std::string, double> lastX;
  bool paused = false;
  double pausedAt = 0;
  while (scene().playClock() < 5100) {
    h->runFrames(1);
    const double clock = scene().playClock();
    if (!paused && clock >= 4400) {  // mid-glide: two seconds of pause
      paused = true;
      pausedAt = centreX(*find(stage, "lane_1"));
      h->backend().pressKey(h->now() + 1, "q");
      h->runUntil(h->now() + 2000);
      EXPECT_EQ(centreX(*find(stage, "lane_1")), pausedAt);
      h->backend().tap(h->now() + 1, 360, 440);
      h->runUntil(h->now() + 3 * loom::kCountInStepMs + 100);
      ASSERT_FALSE(scene().isPaused());
      lastX.clear();  // the frames run since are not one step
    }
    for (int lane = 1; lane <= 7; ++lane) {
      for (const std::string& name :
           {"lane_" + std::to_string(lane), "button_" + std::to_string(lane)}) {
        auto node = find(stage, name);
        ASSERT_TRUE(node) << name;
        if (lane == 7 && !node->effectivelyVisible()) continue;
        auto [lo, hi] = screenSpan(*node);
        EXPECT_GE(lo, 0) << name << " at " << clock;
        EXPECT_LE(hi, 720) << name << " at " << clock;
        if (name[0] != 'l') continue;
        const double x = centreX(*node);
        if (lastX.count(name)) {
          EXPECT_LE(std::abs(x - lastX[name]), 2.5) << name << " at " << clock;
        }
        lastX[name] = x;
      }
    }
    for (const char* note : {"note_1", "note_5"}) {
      auto n = find(stage, note);
      ASSERT_TRUE(n) << note << " at " << clock;
      EXPECT_NEAR(centreX(*n), centreX(*find(stage, std::string("lane_") + note[5])), 0.5);
    }
  }
  EXPECT_TRUE(paused);
  EXPECT_NEAR(centreX(*find(stage, "lane_1")), 78, 0.5);  // settled open
}

// The last judgement fades in a break and, with the combo, lies under the notes so that it hides
// none in the middle lanes; "GET READY" is shown once, in the score's place.
TEST_F(PlaySceneTest, TheJudgementFadesUnderTheNotesAndGetReadyShowsOnce) {
  start(9000);
  h->runUntil(at(-1000));
  int ready = 0;
  std::function<void(const engine::Node&)> count = [&](const engine::Node& n) {
    for (const auto& c : n.children) {
      if (c->dead || !c->effectivelyVisible()) continue;
      ready += c->text.text == "GET READY";
      count(*c);
    }
  };
  count(h->engine().stage());
  EXPECT_EQ(ready, 1);
  h->backend().pressKey(at(3500), "s");  // lane 1's last note
  h->runUntil(at(3550));
  auto judgement = find(h->engine().stage(), "feedback");
  ASSERT_TRUE(judgement && !judgement->children.empty());
  const auto grade = judgement->children.back();
  EXPECT_GT(grade->alpha, 0.5);
  // Drawn in tree order: the judgement and the combo come before every note.
  std::vector<std::string> order;
  std::function<void(const engine::Node&)> walk = [&](const engine::Node& n) {
    for (const auto& c : n.children) {
      if (c->dead) continue;
      if (c->name == "feedback" || c->name.starts_with("note_")) order.push_back(c->name);
      walk(*c);
    }
  };
  walk(h->engine().stage());
  ASSERT_GT(order.size(), 1u);
  EXPECT_EQ(order.front(), "feedback");
  h->runUntil(at(3500 + loom::kJudgementHoldMs + 200 + loom::kJudgementFadeMs + 100));
  EXPECT_EQ(grade->alpha, 0);
}
