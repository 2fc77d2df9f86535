// The play's rules on charts built in the test: windows, misses, long notes, scoring, gauge,
// gate and event markers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "play/play_core.h"

namespace {

using loom::BLUE;
using loom::RED;
using loom::WHITE;
using loom::YELLOW;
using loom::bmsReader::Chart;
using loom::bmsReader::Note;
using loom::bmsReader::NoteType;

// Keeps what the core reports in the order it arrives. Judgements stay out of `log`, so a test can
// compare the whole log without them, and `emptied` is a count, so a second report would show too.
struct Recorder : loom::PlayView {
  std::vector<std::pair<int, int>> judgements;  // lane, grade
  std::vector<std::string> log;
  int emptied = 0;
  void judged(int lane, int grade, loom::JudgeKind) override {
    judgements.push_back({lane, grade});
  }
  void gateGlide(bool opening, double d) override {
    // int() drops the fraction, so a 2000.0 ms glide is logged as "2000" and can be compared as
    // text.
    log.push_back(std::string(opening ? "open" : "close") + " glide " + std::to_string(int(d)));
  }
  void gateSettled(bool open) override { log.push_back(open ? "open" : "closed"); }
  void eventMarker(size_t k) override { log.push_back("event " + std::to_string(k)); }
  void gaugeEmptied() override { ++emptied; }
  void musicStart() override { log.push_back("music"); }
};

// Nothing is sorted here, so callers list each lane's times in ascending order. Each hold becomes
// a HOLD_START directly followed by its HOLD_END.
Chart chartWith(std::vector<std::pair<int, double>> shorts,
                std::vector<std::tuple<int, double, double>> holds = {}) {
  Chart c;
  c.bpm = 120;
  for (auto [lane, t] : shorts) c.lane(lane).note.push_back({t, NoteType::SHORT});
  for (auto [lane, s, e] : holds) {
    c.lane(lane).hold.push_back({s, NoteType::HOLD_START});
    c.lane(lane).hold.push_back({e, NoteType::HOLD_END});
  }
  return c;
}

// `outcome` and `view` stand before `core` because members are built in declaration order and the
// core's constructor is handed both.
struct Play {
  loom::PlayData outcome;
  Recorder view;
  loom::PlayCore core;
  Play(Chart c, loom::PlayRules rules = {}) : core(std::move(c), rules, outcome, view) {}
  // Frames of 1000/60 ms from `from` to `to`.
  void run(double from, double to) {
    // The 1e-9 absorbs the rounding that builds up in t. From 1000 to 1400 there are 24 steps, and
    // the last one must still land on 1400.
    for (double t = from; t <= to + 1e-9; t += 1000.0 / 60) core.frame(t);
  }
};

TEST(PlayCore, PressWindowsPerJudgeModeAtTheirBounds) {
  // An empty `grade` means the press does nothing. A negative offset is an early press: on EASY
  // 250 ms early is still YELLOW and 251 is too early. The late side stops at 249, because at 250
  // the note is already missed.
  struct Case {
    int mode;
    double offset;
    std::optional<int> grade;
  } cases[] = {
      {loom::EASY, 60, BLUE},       {loom::EASY, -61, WHITE},  {loom::EASY, -250, YELLOW},
      {loom::EASY, 249, YELLOW},    {loom::EASY, -251, {}},    {loom::NORMAL, 54, BLUE},
      {loom::NORMAL, -189, YELLOW}, {loom::NORMAL, -190, {}},  {loom::SUDDEN, 21, YELLOW},
      {loom::SUDDEN, 10, BLUE},     {loom::HARD, -108, WHITE},
  };
  for (const auto& c : cases) {
    Play p(chartWith({{1, 1000}}), {.judgeMode = c.mode});
    // press() takes no time of its own. It is judged at the time of the last frame, so the frame
    // has to come first.
    p.core.frame(1000 + c.offset);
    p.core.press(1);
    if (c.grade) {
      ASSERT_EQ(p.view.judgements.size(), 1u) << c.mode << " " << c.offset;
      EXPECT_EQ(p.view.judgements[0].second, *c.grade) << c.mode << " " << c.offset;
    } else {
      EXPECT_TRUE(p.view.judgements.empty()) << c.mode << " " << c.offset;
    }
  }
}

TEST(PlayCore, ALatePressAtTheYellowBoundFindsTheNoteAlreadyMissed) {
  // The frame's miss check runs before any press of the next frame is judged.
  Play p(chartWith({{1, 1000}}));
  p.core.frame(1250);
  p.core.press(1);
  // One judgement in all: the RED from the frame at 1000 + 250. The press after it finds no note
  // and adds nothing.
  ASSERT_EQ(p.view.judgements.size(), 1u);
  EXPECT_EQ(p.view.judgements[0].second, RED);
}

TEST(PlayCore, TooEarlyPressLeavesTheNoteAndAMissFollowsTheYellowWindow) {
  Play p(chartWith({{2, 1000}}));
  p.core.frame(700);
  p.core.press(2);  // 300 ms early on EASY: nothing
  EXPECT_TRUE(p.view.judgements.empty());
  p.core.frame(1249);
  EXPECT_TRUE(p.view.judgements.empty());
  p.core.frame(1250);
  ASSERT_EQ(p.view.judgements.size(), 1u);
  EXPECT_EQ(p.view.judgements[0].second, RED);
  EXPECT_EQ(p.outcome.rate, "00.00");
}

TEST(PlayCore, ScoreNeverBelowZeroAndRateText) {
  Play p(chartWith({{1, 1000}, {1, 2000}}));
  p.core.frame(1000);
  p.core.press(1);     // BLUE +120
  // 2300 is 300 ms past the second note, beyond EASY's 250. The score goes 120 − 50 = 70, and one
  // BLUE with one RED makes half the full rate.
  p.core.frame(2300);  // RED -50
  EXPECT_EQ(p.core.score(), 70);
  EXPECT_EQ(p.outcome.rate, "50.00");
  EXPECT_EQ(p.core.combo(), 0);
  EXPECT_EQ(p.core.maxCombo(), 1);

  Play q(chartWith({{1, 1000}, {1, 2000}}));
  q.core.frame(1300);  // RED on an empty score stays at 0
  EXPECT_EQ(q.core.score(), 0);
  // formatRate takes hundredths of a percent and pads both sides of the point to two digits: 725
  // is 7.25 % and reads "07.25".
  for (auto [r, text] : std::vector<std::pair<int, std::string>>{
           {9999, "99.99"}, {10000, "100.00"}, {725, "07.25"}, {50, "00.50"}, {5, "00.05"}})
    EXPECT_EQ(loom::formatRate(r), text);
}

TEST(PlayCore, LongNoteHeldEarlyTicksAndReleases) {
  // 120 BPM: a tick every 125 ms. Head at 1000, end at 2000.
  Play p(chartWith({}, {{3, 1000, 2000}}), {.longNoteTick = 125});
  p.core.frame(800);
  p.core.press(3);  // held from well before the head
  p.core.frame(870);
  EXPECT_TRUE(p.view.judgements.empty());
  p.core.frame(880);  // start − WHITE window (120): the head is BLUE
  ASSERT_EQ(p.view.judgements.size(), 1u);
  EXPECT_EQ(p.view.judgements[0].second, BLUE);
  p.run(1000, 1400);
  // The first judgement is the head, so it is taken off to leave the ticks alone.
  size_t ticksHeld = p.view.judgements.size() - 1;
  EXPECT_GT(ticksHeld, 0u);
  for (size_t i = 1; i < p.view.judgements.size(); ++i)
    EXPECT_EQ(p.view.judgements[i].second, BLUE);
  p.core.release(3);
  p.run(1420, 1600);
  EXPECT_EQ(p.view.judgements.back().second, RED);
  // A long note can be picked up again after a RED tick; the ticks that follow are BLUE once more.
  p.core.press(3);
  const size_t before = p.view.judgements.size();
  p.run(1620, 1860);
  ASSERT_GT(p.view.judgements.size(), before);
  EXPECT_EQ(p.view.judgements.back().second, BLUE);
  // Ticks end at 2000 − 125 = 1875 and the run above stops short of that, so this count must
  // already be final.
  const size_t atEnd = p.view.judgements.size();
  p.run(1880, 2100);  // from end − tick nothing more, and the end itself is not judged
  EXPECT_EQ(p.view.judgements.size(), atEnd);
}

TEST(PlayCore, LongNoteHeadNotHeldIsRedAndShortOneGivesNoTicks) {
  // Ticks end at 1200 − 125 = 1075, before one whole tick has passed since the head (1125). That
  // leaves the head's RED as the only judgement.
  Play p(chartWith({}, {{1, 1000, 1200}}), {.longNoteTick = 125});
  p.run(900, 1400);
  ASSERT_EQ(p.view.judgements.size(), 1u);
  EXPECT_EQ(p.view.judgements[0].second, RED);
}

TEST(PlayCore, TwoPressesHoldALaneUntilBothRelease) {
  Play p(chartWith({}, {{2, 1000, 3000}}), {.longNoteTick = 125});
  p.core.frame(900);
  // The lane counts its presses, so two presses and one release leave it held. The presses come
  // 100 ms early, yet the head must be BLUE, because it is judged by being held and not by its
  // offset.
  p.core.press(2);
  p.core.press(2);
  p.core.release(2);
  EXPECT_TRUE(p.core.held(2));
  p.run(917, 2000);
  for (auto [lane, grade] : p.view.judgements) EXPECT_EQ(grade, BLUE);
  p.core.release(2);
  EXPECT_FALSE(p.core.held(2));
}

TEST(PlayCore, StoryGaugeEndsPlaysAtTheEmptyingJudgementWithoutItsPoints) {
  // Row 5 starts at 1 %: a first YELLOW (−3) ends the play.
  Play p(chartWith({{1, 1000}, {1, 2000}}), {.gaugeMode = 5, .isStory = true});
  p.core.frame(1200);
  p.core.press(1);  // 200 ms: YELLOW on EASY
  EXPECT_EQ(p.view.emptied, 1);
  EXPECT_EQ(p.core.gauge(), 0);
  EXPECT_EQ(p.core.score(), 0);  // the YELLOW's 30 points never arrive
  // The judgement that empties the gauge is still counted, although its points are not added.
  EXPECT_EQ((*p.outcome.judge)[YELLOW], 1);

  // Row 2 from 80 % loses 5 per RED: the sixteenth RED empties it.
  std::vector<std::pair<int, double>> notes;
  for (int i = 0; i < 20; ++i) notes.push_back({1, 1000.0 + i * 100});
  Play q(chartWith(notes), {.gaugeMode = 2, .isStory = true});
  // Notes are 100 ms apart, so a frame misses one at most and the loop can stop right at the
  // emptying RED: 16 × 5 = 80.
  for (double t = 1000; t < 4000 && !q.view.emptied; t += 1000.0 / 60) q.core.frame(t);
  EXPECT_EQ((*q.outcome.judge)[RED], 16);

  // Free plays keep the gauge at its start and never end by it.
  Play f(chartWith(notes), {.gaugeMode = 2, .isStory = false});
  f.run(1000, 4000);
  EXPECT_EQ(f.view.emptied, 0);
  EXPECT_EQ(f.core.gauge(), 80);
}

// Plays one note per grade in `grades`, one second apart, on EASY; stops when the gauge empties.
void playGrades(Play& p, const std::vector<int>& grades) {
  for (size_t i = 0; i < grades.size() && !p.view.emptied; ++i) {
    const double t = 1000.0 * static_cast<double>(i + 1);
    // Indexed by grade, so it relies on BLUE, WHITE, YELLOW and RED being 1 to 4; slot 0 is
    // unused. RED needs no press, since the frame at t + 250 misses the note by itself.
    const double at[] = {0, t, t + 100, t + 200, t + 250};
    p.core.frame(at[grades[i]]);
    if (grades[i] != RED) p.core.press(1);
  }
}

// Expands runs into single grades: {BLUE, 5}, {RED, 10} gives fifteen entries.
std::vector<int> repeated(std::initializer_list<std::pair<int, int>> runs) {
  std::vector<int> out;
  for (auto [grade, count] : runs) out.insert(out.end(), static_cast<size_t>(count), grade);
  return out;
}

// Gauge steps of 0.2, 0.1 and 0.05 must add up exactly, so a gauge meant to reach 0 ends the play
// on that judgement (80 + 5 × 0.2 − 80 − 1 is 0, not 1e-14), and one meant to stay above does not.
TEST(PlayCore, StoryGaugeReachesItsBoundsExactly) {
  struct Case {
    int row;
    std::vector<int> grades;
    double gauge;
    bool emptied;
  };
  // Row 3 starts at 80: five BLUEs make 81 and ten REDs leave 1. A YELLOW then takes the last 1
  // and ends the play, while a WHITE adds 0.1 for 1.1. Row 2 stops at 100, and row 1 may stand at
  // 0 without ending the play.
  const Case cases[] = {
      {3, repeated({{BLUE, 5}, {RED, 10}, {YELLOW, 1}}), 0, true},
      {3, repeated({{BLUE, 5}, {RED, 10}, {WHITE, 1}}), 1.1, false},
      {4, repeated({{WHITE, 20}, {RED, 5}, {YELLOW, 2}}), 0, true},
      {4, repeated({{WHITE, 3}, {RED, 5}, {YELLOW, 1}, {BLUE, 1}}), 2.35, false},
      {2, repeated({{BLUE, 50}, {WHITE, 10}}), 100, false},
      {2, repeated({{WHITE, 25}, {RED, 17}}), 0, true},
      {1, repeated({{WHITE, 1}, {YELLOW, 3}, {RED, 27}}), 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    std::vector<std::pair<int, double>> notes;
    for (size_t i = 0; i < c.grades.size(); ++i) notes.push_back({1, 1000.0 * double(i + 1)});
    Play p(chartWith(notes), {.gaugeMode = c.row, .isStory = true});
    playGrades(p, c.grades);
    EXPECT_EQ(p.view.emptied, c.emptied ? 1 : 0);
    // Compared without a tolerance on purpose: a remainder of 1e-14 has to fail.
    EXPECT_EQ(p.core.gauge(), c.gauge);
    // playGrades stops once the gauge is empty, so a full count shows that it did not empty before
    // the last grade.
    EXPECT_EQ(p.view.judgements.size(), c.grades.size());
  }
}

TEST(PlayCore, GatePairGlidesAtAQuarterAndSettlesAtTheEnd) {
  Chart c = chartWith({});
  auto& markers = c.lane(8).hold;
  // Pairs take turns, the first opening the gate and the second closing it. The first lasts 2000
  // ms, so its glide starts a quarter in, at 10500, and reports the full 2000.
  markers = {{10000, NoteType::HOLD_START},
             {12000, NoteType::HOLD_END},
             {20000, NoteType::HOLD_START},
             {20800, NoteType::HOLD_END}};
  Play p(c);
  p.core.frame(10499);
  EXPECT_TRUE(p.view.log.size() == 1 && p.view.log[0] == "music");
  // Read from the core's chart, because the core works on its own copy and `c` never gets the
  // flag.
  EXPECT_TRUE(p.core.chart().lane(8).hold[0].warned.value_or(false));
  p.core.frame(10500);
  p.core.frame(11999);
  EXPECT_FALSE(p.core.gateOpen());
  p.core.frame(12000);
  EXPECT_TRUE(p.core.gateOpen());
  // Runs the frame at 12000 a second time; "open" must not be logged again.
  p.run(12000, 21000);
  EXPECT_EQ(p.view.log, (std::vector<std::string>{"music", "open glide 2000", "open",
                                                  "close glide 800", "closed"}));
}

TEST(PlayCore, EventMarkersRunOnePerFrameAndMusicStartsAtItsTime) {
  Chart c = chartWith({});
  // Both markers are due by 1010, but a frame runs only one, so the second waits for the frame at
  // 1026.
  c.event = {{1000, NoteType::SHORT}, {1005, NoteType::SHORT}};
  c.trackPlayTiming = 500;
  Play p(c);
  p.core.frame(0);
  EXPECT_TRUE(p.view.log.empty());
  p.core.frame(500);
  p.core.frame(1010);
  p.core.frame(1026);
  EXPECT_EQ(p.view.log, (std::vector<std::string>{"music", "event 1", "event 2"}));
}

TEST(PlayCore, AutoplayJudgesEverythingBlueOnTime) {
  Play p(chartWith({{1, 1000}, {5, 1500}}, {{2, 2000, 2600}}),
         {.autoPlay = true, .longNoteTick = 125});
  p.core.frame(999);
  // 1 ms early would be BLUE for a player, so the empty list shows that the press was ignored.
  p.core.press(1);  // presses judge nothing under autoplay
  EXPECT_TRUE(p.view.judgements.empty());
  p.run(1000, 3000);
  // At least four: two short notes, the long note's head and one tick.
  ASSERT_GE(p.view.judgements.size(), 4u);
  for (auto [lane, grade] : p.view.judgements) EXPECT_EQ(grade, BLUE);
  EXPECT_EQ(p.outcome.rate, "100.00");
}

}  // namespace
