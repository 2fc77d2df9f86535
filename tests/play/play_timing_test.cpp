// The play's timing on the headless backend: the clock origin after set-up, the music started
// at the clock's sample, the drift monitor, and presses judged at their device time.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/game_context.h"
#include "engine/log.h"
#include "play/balance.h"
#include "play/play_scene.h"
#include "play/play_scene_impl.h"
#include "play_scene_fixture.h"
#include "support/headless.h"
#include "support/silent_wav.h"

namespace {

using loom::gameContext;

// 120 BPM: a lane 1 note at 1000 ms and the music's start marker ("0A") at 0.
constexpr const char* kOneNote =
    "#PLAYER 1\n#BPM 120\n\n*---------------------- MAIN DATA FIELD\n#00001:0A\n#00011:0001\n";

class PlayTimingTest : public playtest::PlaySceneFixture {
 protected:
  double setupAt = 0;  // engine time at which the last play's set-up ended

  // Starts a free play of `chart` on `judgeMode`, with `musicMs` of silent music (or none), after
  // `setUpCost` ms of set-up work inside the frame.
  void start(int judgeMode = loom::EASY, int musicMs = 0, double setUpCost = 0,
             const std::string& chart = kOneNote) {
    loom::PlaySceneOverrides o;
    if (musicMs > 0) {
      o.musicFile = dir.path() + "/m.wav";
      ASSERT_TRUE(engine::files::writeFile(*o.musicFile, loomtest::silentWav(musicMs)));
    } else {
      o.musicDurationMs = 3000;
    }
    request(chart, judgeMode, o);
    h->backend().spend(setUpCost);
    setupAt = h->engine().currentTime();
    h->engine().scenes().gotoScene("playScene");
  }
  double at(double clock) const { return clock + setupAt + 3500; }
  // The grade of the one note after a press `offset` ms from it, or 0 when nothing was judged;
  // `pressedAt` receives the engine time of the press.
  int gradeOfPressAt(double offset, int judgeMode, double* pressedAt = nullptr) {
    start(judgeMode);
    if (pressedAt) *pressedAt = at(1000 + offset);
    h->backend().pressKey(at(1000 + offset), "s");
    h->runUntil(at(1000 + offset + 50));
    const auto judge = gameContext().playData.judge.value_or(loom::PerGrade<int>{});
    for (int g = loom::BLUE; g <= loom::YELLOW; ++g)
      if (judge[g]) return g;
    return 0;
  }
};

// Decoding the music takes real time in a window; the lead-in must still be 3500 ms from the end
// of set-up, with no jump on the first frame.
TEST_F(PlayTimingTest, TheClockOriginIsTakenAfterSetUp) {
  h->runFrames(3);
  start(loom::EASY, 0, 400);
  h->runFrames(1);
  EXPECT_NEAR(scene().playClock(), -3500 + engine::kFrameMs, 5e-4);  // whole microseconds
}

// Wherever the music's start falls between two frames, the music is started at the sample the
// clock has reached, so from its first sounding frame on the two agree to the millisecond. The
// sync setting moves it by exactly its value, not by whole frames.
TEST_F(PlayTimingTest, TheMusicStartsAtTheClocksSampleAtEveryFramePhase) {
  // The sync setting puts the music's start `phase` ms before clock 0, between two frames.
  for (int phase = 0; phase <= 16; ++phase) {
    SCOPED_TRACE(phase);
    gameContext().setSettingValue("sync", phase);
    start(loom::EASY, 4000);
    auto& audio = h->engine().audio();
    int sounding = 0;
    while (sounding < 30) {
      h->runFrames(1);
      if (!audio.isPlaying(loom::kMusicChannel)) continue;
      ++sounding;
      const auto heard = audio.heardPositionMs(loom::kMusicChannel);
      ASSERT_TRUE(heard);
      EXPECT_NEAR(*heard, scene().playClock() + phase, 1.0);
    }
    EXPECT_LE(scene().maxDrift(), 1.0);
  }

  // At one and the same clock, the music is `sync` ms further on.
  auto positionAtClock = [&](int sync) {
    gameContext().setSettingValue("sync", sync);
    start(loom::EASY, 4000);
    h->runUntil(at(500));
    return *h->engine().audio().heardPositionMs(loom::kMusicChannel) - scene().playClock();
  };
  const double base = positionAtClock(0);
  EXPECT_NEAR(base, 0, 1.0);
  for (int sync : {1, 7, 13}) EXPECT_NEAR(positionAtClock(sync) - base, sync, 0.1) << sync;
}

// A stall of the music (here: its channel held for some frames) moves the clock back to it once
// when the gap passes 40 ms; smaller gaps move nothing. The end of the play logs the largest gap.
TEST_F(PlayTimingTest, TheDriftMonitorBringsTheClockBackOnlyPast40Ms) {
  struct Case {
    int stallFrames;
    bool corrected;
  };
  for (const Case c : {Case{2, false}, Case{6, true}}) {
    SCOPED_TRACE(c.stallFrames);
    engine::LogCapture logs;
    start(loom::EASY, 2000);
    auto& audio = h->engine().audio();
    h->runUntil(at(300));
    audio.pause(loom::kMusicChannel);
    h->runFrames(c.stallFrames);
    audio.resume(loom::kMusicChannel);
    h->runFrames(2);
    const double stall = c.stallFrames * engine::kFrameMs;
    int corrections = 0;
    for (const auto& l : logs.lines())
      corrections += l.starts_with("A/V drift ") && l.ends_with("music");
    EXPECT_EQ(corrections, c.corrected ? 1 : 0);
    const double gap = scene().playClock() - *audio.heardPositionMs(loom::kMusicChannel);
    EXPECT_NEAR(gap, c.corrected ? 0 : stall, 1.0);
    EXPECT_NEAR(scene().maxDrift(), stall, 1.0);
    h->runUntil(at(3300));
    ASSERT_TRUE(gameContext().playData.isFinished.value_or(false));
    EXPECT_TRUE(logs.contains("A/V drift max " + std::to_string(std::llround(stall)) + " ms"));
    h->runUntil(h->now() + 5000);  // through the loading screen to the result
  }
}

// With "preciseInput" a press is judged at the time it was made, so SUDDEN's 10 ms BLUE window is
// the same on both sides of the note. Without it the press waits for the last frame's clock.
TEST_F(PlayTimingTest, PreciseInputGivesASymmetricBlueWindow) {
  gameContext().setSettingValue("preciseInput", true);
  for (int offset = -22; offset <= 22; ++offset) {
    const int expected = std::abs(offset) <= 10   ? loom::BLUE
                         : std::abs(offset) <= 20 ? loom::WHITE
                                                  : loom::YELLOW;
    EXPECT_EQ(gradeOfPressAt(offset, loom::SUDDEN), expected) << offset;
  }

  // The written rule: the clock of the last frame before the press, a frame grid of 1000/60 ms.
  gameContext().setSettingValue("preciseInput", false);
  int blues = 0;
  for (int offset = -22; offset <= 22; ++offset) {
    double pressAt = 0;
    const int grade = gradeOfPressAt(offset, loom::SUDDEN, &pressAt);
    const double frameBefore = std::ceil(pressAt / engine::kFrameMs - 1e-9) - 1;
    const double d = std::abs(frameBefore * engine::kFrameMs - setupAt - 3500 - 1000);
    EXPECT_EQ(grade, loom::judgePress(d, loom::SUDDEN).value_or(0)) << offset;
    blues += grade == loom::BLUE;
  }
  EXPECT_NE(blues, 21);  // not the symmetric window
}

}  // namespace
