// Watching a replay in the real play scene: the same judgements and outcome as the play it
// recorded, the player's own keys ignored, the REPLAY mark shown, nothing stored; a replay of
// another chart is refused with its reason; a skip goes back where the watch came from.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/log.h"
#include "play/play_review.h"
#include "play/replay_watch.h"
#include "play_scene_fixture.h"
#include "storage/replay_store.h"

namespace {

namespace fs = std::filesystem;
using loom::gameContext;

// 120 BPM: lane 1 notes at 2000, 2500, 3000, 3500; a long note on lane 2 from 2000 to 3000.
constexpr const char* kChart =
    "#PLAYER 1\n#BPM 120\n#STAGEFILE s.png\n\n*---------------------- MAIN DATA FIELD\n"
    "#00001:0A\n#00111:01010101\n#00152:0101\n";

struct Outcome {
  loom::PerGrade<int> judge;
  int score, maxCombo;
  std::string rate;
  bool operator==(const Outcome&) const = default;
};

Outcome outcome() {
  const auto& pd = gameContext().playData;
  return {pd.judge.value_or(loom::PerGrade<int>{}), pd.score.value_or(-1), pd.maxCombo.value_or(-1),
          pd.rate.value_or("")};
}

using playtest::find;

std::optional<std::string> stored(const std::string& name) {
  return engine::files::readFile(engine::files::pathFor(name, engine::Dir::Documents), 1 << 22);
}

class ReplayWatch : public playtest::PlaySceneFixture {
 protected:
  double setupAt = 0;
  void startPlay(const std::string& chart = kChart) {
    request(chart, loom::EASY, {.musicDurationMs = 4500});
    setupAt = h->now();
    h->engine().scenes().gotoScene("playScene");
  }
  double at(double clock) const { return clock + setupAt + 3500; }
  void runToEnd() {
    const double limit = h->now() + 20000;
    while (!gameContext().playData.isFinished.value_or(false) && h->now() < limit) h->runFrames(1);
  }
  // A play on time, 40 ms late, 100 ms late and one left alone; the long note let go early.
  Outcome playOnce() {
    startPlay();
    for (double t : {2000.0, 2540.0, 3100.0}) h->backend().pressKey(at(t), "s");
    h->backend().key(at(1950), "f", "down");
    h->backend().key(at(2400), "f", "up");
    runToEnd();
    return outcome();
  }
  // Runs until `name` is the current scene (a scene change takes a few seconds of loading).
  void untilScene(const std::string& name) {
    for (int i = 0; i < 1200 && h->engine().scenes().currentName() != name; ++i) h->runFrames(1);
    h->runFrames(60);
  }
  void watch(const std::string& backTo, loom::PlayData backData = {}) {
    ASSERT_TRUE(loom::lastPlayReplay());
    const loom::replay::Replay r = *loom::lastPlayReplay();
    loom::setWatchRequest(loom::WatchRequest{r, backTo, std::move(backData)});
    gameContext().playData = loom::watchPlayRequest("c", "Chart", "Test", "01", 1, false, r);
    untilScene("result");  // the play's way to the result is over
    setupAt = h->now();
    h->engine().scenes().gotoScene("playScene");
  }
};

TEST_F(ReplayWatch, PlaysTheSamePlayIgnoresThePlayerAndStoresNothing) {
  const Outcome played = playOnce();
  ASSERT_GT(played.judge[loom::RED], 0) << "the early release and the missed note";
  const auto lastBefore = stored(loom::lastReplayFile());
  const auto bestBefore = stored(loom::bestReplayFile("c", 1));
  ASSERT_TRUE(lastBefore);

  watch("musicSelect");
  // The player's keys do nothing while a replay plays.
  for (double t : {2500.0, 3500.0}) h->backend().pressKey(at(t), "s");
  h->runUntil(at(2600));
  ASSERT_TRUE(scene().isWatching());
  EXPECT_TRUE(find(*scene().view, "watchMark"));
  const std::string shots = std::string(LOOM_TEST_BINARY_DIR) + "/screenshots";
  fs::create_directories(shots);
  EXPECT_TRUE(h->engine().screenshot(shots + "/play_watching_replay.png"));
  runToEnd();
  EXPECT_EQ(outcome(), played);
  EXPECT_EQ(gameContext().playData.watchMode, "REPLAY");
  EXPECT_EQ(stored(loom::lastReplayFile()), lastBefore);
  EXPECT_EQ(stored(loom::bestReplayFile("c", 1)), bestBefore);
  EXPECT_FALSE(loom::watchRequest()) << "the result's replay plays for real";
  untilScene("result");
  EXPECT_EQ(h->engine().scenes().currentName(), "result");
}

TEST_F(ReplayWatch, AReplayOfAnotherChartIsRefusedWithItsReason) {
  playOnce();
  const loom::replay::Replay r = *loom::lastPlayReplay();
  engine::LogCapture logs;
  untilScene("result");
  // The same track's chart, one note more.
  request(std::string(kChart) + "#00211:01\n", loom::EASY, {.musicDurationMs = 4500});
  loom::setWatchRequest(loom::WatchRequest{r, "musicSelect", {}});
  gameContext().playData = loom::watchPlayRequest("c", "Chart", "Test", "01", 1, false, r);
  h->engine().scenes().gotoScene("playScene");
  h->runFrames(3);
  bool refused = false;
  for (const auto& l : logs.lines())
    refused |= l.starts_with("Replay refused: the replay is of another chart");
  EXPECT_TRUE(refused);
  EXPECT_FALSE(gameContext().playData.isFinished.has_value());
}

TEST_F(ReplayWatch, PauseAndExitGoBackToTheResultItCameFrom) {
  playOnce();
  loom::PlayData result = gameContext().playData;
  watch("result", result);
  h->runUntil(at(2200));
  h->backend().pressKey(h->now() + 1, "escape");
  h->runFrames(3);
  ASSERT_TRUE(scene().isPaused());
  // The pause menu: resume, restart, exit.
  for (const char* k : {"down", "down", "return"}) {
    h->backend().pressKey(h->now() + 1, k);
    h->runFrames(3);
  }
  untilScene("result");
  EXPECT_EQ(h->engine().scenes().currentName(), "result");
  EXPECT_EQ(gameContext().playData.score, result.score) << "the result it came from";
  EXPECT_EQ(gameContext().playData.watchMode, "REPLAY") << "so it takes nothing a second time";
  EXPECT_FALSE(loom::watchRequest());
}

}  // namespace
