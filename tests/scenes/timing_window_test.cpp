// The result's timing window over a generated play that presses late: the summary under the
// panel, the histogram, per-lane accuracy, and the sync hint that opens the sync window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "play/play_review.h"
#include "scenes/result_fixture.h"
#include "scenes/timing_window.h"
#include "support/human_player.h"

namespace {

namespace fs = std::filesystem;

class TimingWindowTest : public ::testing::Test, public resulttest::ResultFixture {
 protected:
  void TearDown() override { loom::setLastPlayTiming(std::nullopt); }
  void shot(const std::string& name) {
    const std::string dir = std::string(LOOM_TEST_BINARY_DIR) + "/screenshots";
    fs::create_directories(dir);
    ASSERT_TRUE(h().engine().screenshot(dir + "/" + name + ".png"));
  }
  // A play of a shipped chart (or a small one without content) 12 ms late on average.
  static loom::TimingStats latePlay() {
    const fs::path dir = LOOM_TEST_SERVER_ROOT "/DataDownload/TrackData/redshift";
    fs::path chart;
    if (fs::exists(dir))
      for (auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".bms" && (chart.empty() || e.path() < chart)) chart = e.path();
    std::string bytes = "#BPM 120\n*---------------------- MAIN DATA FIELD\n";
    for (int m = 1; m < 20; ++m)
      bytes += "#" + std::string(m < 10 ? "00" : "0") + std::to_string(m) + "11:01010101\n";
    if (!chart.empty()) {
      std::ifstream f(chart, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(f), {});
    }
    auto live =
        loom_test::playLive(bytes, loom::bmsReader::IDENTITY_LANES, 0, {.judgeMode = loom::NORMAL},
                            true, {.biasMs = 12, .jitterMs = 22, .missChance = 0.03, .seed = 9});
    return loom::analyseTiming({live.replay.outcome, live.judgements}, loom::NORMAL);
  }
};

TEST_F(TimingWindowTest, SummaryOpensTheWindowWhoseHintOpensTheSyncWindow) {
  const loom::TimingStats stats = latePlay();
  ASSERT_TRUE(stats.syncHint);
  EXPECT_NEAR(*stats.syncHint, 12, 4);
  loom::setLastPlayTiming(stats);
  enter(freePlay(812345, "97.10"));
  h().runUntil(h().now() + 6000);  // the achievement notifications have come and gone
  EXPECT_EQ(text("timingSummaryText").substr(0, 5), "FAST ");
  shot("result_timing_summary");
  tap("timingButton");
  h().runFrames(30);
  EXPECT_EQ(loom::gameContext().sceneDepth, 2);
  EXPECT_EQ(text("timingCounts"), loom::timingWindow::summary(stats));
  EXPECT_EQ(text("syncHintText"), loom::syncHintText(*stats.syncHint));
  EXPECT_TRUE(node("histogram"));
  EXPECT_TRUE(node("lane1"));
  shot("result_timing_window");

  tap("syncHint");
  h().runFrames(30);
  EXPECT_TRUE(node("syncValue")) << "the sync window is open over the timing window";
  shot("result_timing_sync_window");
}

TEST_F(TimingWindowTest, EscapeClosesTheWindowAndTheResultTakesInputAgain) {
  loom::setLastPlayTiming(latePlay());
  enter(freePlay(812345, "97.10"));
  tap("timingButton");
  h().runFrames(30);
  ASSERT_TRUE(node("timingWindow"));
  press("escape");
  h().runFrames(30);
  EXPECT_FALSE(node("timingWindow"));
  EXPECT_EQ(loom::gameContext().sceneDepth, 1);
}

TEST(TimingStats, CountsMeanSpreadLanesAndHint) {
  using loom::replay::Judgement;
  loom::replay::RunResult run;
  // 20 presses on lane 1 at +10 and +14 ms, a RED tick on lane 2 and a BLUE head on lane 2.
  for (int i = 0; i < 20; ++i)
    run.judgements.push_back({1, loom::BLUE, loom::JudgeKind::Short, i % 2 ? 14.0 : 10.0});
  run.judgements.push_back({2, loom::RED, loom::JudgeKind::HoldTick, std::nullopt});
  run.judgements.push_back({2, loom::BLUE, loom::JudgeKind::HoldHead, std::nullopt});
  run.judgements.push_back({3, loom::WHITE, loom::JudgeKind::Short, -100.0});
  const auto s = loom::analyseTiming(run, loom::EASY);
  EXPECT_EQ(s.presses, 21);
  EXPECT_EQ(s.early, 1);
  EXPECT_EQ(s.late, 20);
  EXPECT_NEAR(s.meanMs, (240.0 - 100) / 21, 1e-9);
  EXPECT_EQ(s.lanes[1].rate, 10000);
  EXPECT_EQ(s.lanes[2].rate, 5000);
  EXPECT_EQ(s.lanes[3].rate, 5000);
  EXPECT_EQ(s.histogram[13], 20);  // bins of 20 ms from -250: 10 and 14 ms share +10..+30
  EXPECT_EQ(s.histogram[7], 1);
  EXPECT_FALSE(s.syncHint) << "a 6.7 ms mean is within what a hand does";

  // The same presses all 14 ms late: a sync offset.
  for (auto& j : run.judgements)
    if (j.offsetMs) j.offsetMs = 14.0;
  EXPECT_EQ(loom::analyseTiming(run, loom::EASY).syncHint, 14);
  EXPECT_EQ(loom::syncHintText(12), "you press about 12 ms late: sync +12?");
  EXPECT_EQ(loom::syncHintText(-9), "you press about 9 ms early: sync -9?");
}

}  // namespace
