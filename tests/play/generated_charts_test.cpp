// Every shipped chart plays through the game's rules: autoplay judges every note BLUE, and a
// player who never presses ends with nothing but RED (fewer ticks: an unheld head is judged
// late, and the ticks follow its judgement).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "play/bms_reader.h"
#include "play/play_core.h"

namespace fs = std::filesystem;

namespace {

// Overrides nothing, as the test reads its results from PlayData and not from what the view is
// told.
struct Quiet : loom::PlayView {};

struct Outcome {
  loom::PerGrade<int> judge{};
};

// Drives the core with made-up frame times instead of a clock, so a whole chart runs as fast as it
// computes.
Outcome play(const loom::bmsReader::Chart& chart, bool autoplay) {
  loom::PlayData outcome;
  Quiet view;
  // A long note ticks four times a beat: at 120 BPM that is 60 / 120 * 1000 / 4 = 125 ms.
  loom::PlayCore core(
      chart,
      {.judgeMode = loom::HARD, .autoPlay = autoplay, .longNoteTick = 60.0 / chart.bpm * 1000 / 4},
      outcome, view);
  // Taking back() as the latest time relies on each list being in time order.
  double last = 0;
  for (const auto& lane : chart.lanes)
    for (const auto* list : {&lane.note, &lane.hold})
      if (!list->empty()) last = std::max(last, list->back().timing);
  // Frames come 60 to the second and go on for a second after the last note, so that it can still
  // be judged RED when nobody presses.
  for (double t = -3500; t < last + 1000; t += 1000.0 / 60) core.frame(t);
  Outcome o;
  o.judge = outcome.judge.value_or(loom::PerGrade<int>{});
  return o;
}

TEST(GeneratedCharts, AutoplayIsAllBlueAndNoPressesAllRed) {
  const fs::path root = fs::path(LOOM_TEST_SERVER_ROOT) / "DataDownload" / "TrackData";
  if (!fs::exists(root)) GTEST_SKIP() << "content not built";
  int charts = 0;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    if (e.path().extension() != ".bms") continue;
    std::ifstream f(e.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(f)), {});
    auto chart = loom::bmsReader::parseText(text, loom::bmsReader::IDENTITY_LANES, 0);
    // Stops the whole test, since the chart is dereferenced right below.
    ASSERT_TRUE(chart) << e.path();
    const Outcome autoplay = play(*chart, true);
    const Outcome idle = play(*chart, false);
    const std::string what =
        e.path().parent_path().filename().string() + "/" + e.path().filename().string();
    const int total = autoplay.judge[loom::BLUE];
    EXPECT_GT(total, 0) << what;
    EXPECT_EQ(
        autoplay.judge[loom::WHITE] + autoplay.judge[loom::YELLOW] + autoplay.judge[loom::RED], 0)
        << what;
    // Holds are stored as a start and an end, so four entries are two long notes. This is the
    // least RED an idle play can give; autoplay's total, ticks included, is the most.
    int notesAndHeads = 0;
    for (int lane = 1; lane <= 7; ++lane)
      notesAndHeads += int(chart->lane(lane).note.size() + chart->lane(lane).hold.size() / 2);
    EXPECT_EQ(idle.judge[loom::BLUE] + idle.judge[loom::WHITE] + idle.judge[loom::YELLOW], 0)
        << what;
    EXPECT_GE(idle.judge[loom::RED], notesAndHeads) << what;
    EXPECT_LE(idle.judge[loom::RED], total) << what;
    ++charts;
  }
  // Has to change whenever a chart is added or removed; it also catches content that was only
  // partly built.
  EXPECT_EQ(charts, 66);
}

}  // namespace
