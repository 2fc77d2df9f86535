/*
 * Pins the numbers the game is judged by: the time windows of the grades, the points and gauge
 * changes, and the rate with its text. Expected values are written out by hand, mostly just at and
 * just past a bound, so a changed table entry or a < turned into <= fails a case. Modes, grades
 * and gauge rows serve directly as table indexes.
 */
#include "play/balance.h"

#include <gtest/gtest.h>

namespace loom {
namespace {

TEST(Balance, PressGradesAtTheWindowBounds) {
  struct Case {
    int mode;
    double diff;
    std::optional<int> grade;
  };
  // A bound belongs to the better grade, and early and late presses count alike. Fractions are not
  // cut off: on EASY 60 is BLUE but 60.5 is WHITE, and on HARD 189.01 is already outside.
  const Case cases[] = {
      {EASY, 0, BLUE},
      {EASY, 60, BLUE},
      {EASY, -60, BLUE},
      {EASY, 60.5, WHITE},
      {EASY, 61, WHITE},
      {EASY, 120, WHITE},
      {EASY, 121, YELLOW},
      {EASY, 250, YELLOW},
      {EASY, -250, YELLOW},
      {EASY, 251, std::nullopt},
      {EASY, -300, std::nullopt},
      {NORMAL, 54, BLUE},
      {NORMAL, 55, WHITE},
      {NORMAL, 108, WHITE},
      {NORMAL, 189, YELLOW},
      {NORMAL, 190, std::nullopt},
      {HARD, 54, BLUE},
      {HARD, -108, WHITE},
      {HARD, 189, YELLOW},
      {HARD, 189.01, std::nullopt},
      {SUDDEN, 10, BLUE},
      {SUDDEN, 11, WHITE},
      {SUDDEN, 20, WHITE},
      {SUDDEN, 21, YELLOW},
      {SUDDEN, 80, YELLOW},
      {SUDDEN, 81, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(judgePress(c.diff, c.mode), c.grade) << judgeBalance[c.mode].name << " " << c.diff;
  }
}

TEST(Balance, MissAndLongNoteHeadWindows) {
  // EASY: WHITE 120, YELLOW 250; a note at 1000.
  EXPECT_FALSE(isShortNoteMissed(1249.9, 1000, EASY));
  // The miss starts exactly at the YELLOW bound, 1000 + 250, although a press with a difference of
  // 250 would still be graded.
  EXPECT_TRUE(isShortNoteMissed(1250, 1000, EASY));
  EXPECT_FALSE(isHoldHeadInWindow(879.9, 1000, EASY));
  // The window opens early by the WHITE bound, 1000 - 120 = 880, inclusive, and closes late by the
  // YELLOW bound, 1250, exclusive. At 1250 the head counts as missed, so the two never overlap
  // there.
  EXPECT_TRUE(isHoldHeadInWindow(880, 1000, EASY));
  EXPECT_TRUE(isHoldHeadInWindow(1249.9, 1000, EASY));
  EXPECT_FALSE(isHoldHeadInWindow(1250, 1000, EASY));
  EXPECT_FALSE(isHoldHeadMissed(1249.9, 1000, EASY));
  EXPECT_TRUE(isHoldHeadMissed(1250, 1000, EASY));
  EXPECT_TRUE(isShortNoteMissed(1080, 1000, SUDDEN));
}

TEST(Balance, TablesAsTheGamePlaysThem) {
  for (int mode = 1; mode <= JUDGE_MODE_COUNT; ++mode) {
    EXPECT_EQ(judgeBalance[mode].rate, (PerGrade<int>{0, 10000, 5000, 3300, 0}));
  }
  EXPECT_EQ(judgeBalance[NORMAL].time, judgeBalance[HARD].time);
  EXPECT_FALSE(gaugeBalance[1].isGameOver);
  EXPECT_EQ(pointsFor(1, RED), -50);
  EXPECT_EQ(pointsFor(2, RED), -1);
  EXPECT_EQ(pointsFor(3, RED), -100);
  EXPECT_EQ(gaugeBalance[3].delta[YELLOW], -1);
  // Row 5 is row 4 starting at 1 %: a first RED or YELLOW empties it.
  EXPECT_EQ(gaugeBalance[5].init, 1);
  EXPECT_EQ(gaugeBalance[5].delta, gaugeBalance[4].delta);
  EXPECT_EQ(gaugeBalance[5].score, gaugeBalance[4].score);
  EXPECT_EQ(gaugeBalance[5].value, gaugeBalance[4].value);
  EXPECT_LE(gaugeBalance[5].init + gaugeBalance[5].delta[YELLOW], 0);
  // Row 2 from 80 % empties on the sixteenth RED in a row.
  double gauge = gaugeBalance[2].init;
  // A count of 16 also means that fifteen REDs leave something in the gauge.
  int reds = 0;
  while (gauge > 0) gauge += gaugeBalance[2].delta[RED], ++reds;
  EXPECT_EQ(reds, 16);
}

TEST(Balance, RateValueAndText) {
  // With no notes the rate is 0 instead of a division by zero.
  EXPECT_EQ(rateValue(0, 0), 0);
  EXPECT_EQ(rateValue(10000 + 5000 + 3300, 3), 6100);
  EXPECT_EQ(rateValue(10000 * 2 + 3300, 3), 7766);  // 7766.67 floored
  struct Case {
    int r;
    const char* text;
  };
  // The rate is in hundredths of a percent, and both sides of the point are padded to two digits:
  // 725 gives "07.25" and 5 gives "00.05".
  for (const Case c : {Case{10000, "100.00"}, Case{9999, "99.99"}, Case{9853, "98.53"},
                       Case{725, "07.25"}, Case{50, "00.50"}, Case{5, "00.05"}, Case{0, "00.00"}}) {
    EXPECT_EQ(formatRate(c.r), c.text);
  }
}

TEST(Balance, GradeNames) {
  EXPECT_EQ(gradeLabel(BLUE), "blue");
  EXPECT_EQ(gradeLabel(RED), "red");
  EXPECT_EQ(gradeImage(YELLOW), "judge_YELLOW.png");
  EXPECT_EQ(gradeLabel(0), "");
}

}  // namespace
}  // namespace loom
