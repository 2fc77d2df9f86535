// The rules of a play as data: judgement grades, timing windows and rates per judge mode, and
// the gauge and score rows per gauge mode. Rows and grades are numbered from 1, as everywhere
// else in the game; index 0 of every table is unused so the numbers can be used directly.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace loom {

// Grades, in the order every count and per-grade list uses.
inline constexpr int BLUE = 1;
inline constexpr int WHITE = 2;
inline constexpr int YELLOW = 3;
inline constexpr int RED = 4;
inline constexpr int GRADE_COUNT = 4;

// Judge modes (rows of judgeBalance).
inline constexpr int EASY = 1;
inline constexpr int NORMAL = 2;
inline constexpr int HARD = 3;
inline constexpr int SUDDEN = 4;
inline constexpr int JUDGE_MODE_COUNT = 4;
inline constexpr int GAUGE_MODE_COUNT = 5;

// Per-grade list indexed 1..4 (index 0 unused).
template <typename T>
using PerGrade = std::array<T, GRADE_COUNT + 1>;

struct JudgeRow {
  std::string_view name;
  PerGrade<double> time;  // window in ms for BLUE, WHITE, YELLOW; RED has none (0)
  PerGrade<int> rate;     // hundredths of a percent
};

struct GaugeRow {
  int value;  // strictness, copied to playData.gaugeValue
  double init;
  bool isGameOver;
  PerGrade<double> delta;  // percentage points
  PerGrade<int> score;
};

inline constexpr std::array<JudgeRow, JUDGE_MODE_COUNT + 1> judgeBalance{{
    {},
    {"EASY", {0, 60, 120, 250, 0}, {0, 10000, 5000, 3300, 0}},
    {"NORMAL", {0, 54, 108, 189, 0}, {0, 10000, 5000, 3300, 0}},
    {"HARD", {0, 54, 108, 189, 0}, {0, 10000, 5000, 3300, 0}},
    {"SUDDEN", {0, 10, 20, 80, 0}, {0, 10000, 5000, 3300, 0}},
}};

inline constexpr std::array<GaugeRow, GAUGE_MODE_COUNT + 1> gaugeBalance{{
    {},
    {0, 80, false, {0, 1, 0.5, 0.1, -3}, {0, 120, 60, 40, -50}},
    {1, 80, true, {0, 0.4, 0.2, 0, -5}, {0, 180, 80, 60, -1}},
    {2, 80, true, {0, 0.2, 0.1, -1, -8}, {0, 220, 100, 30, -100}},
    {3, 80, true, {0, 0.2, 0.05, -3, -15}, {0, 250, 100, 30, -200}},
    {3, 1, true, {0, 0.2, 0.05, -3, -15}, {0, 250, 100, 30, -200}},
}};

constexpr bool isGrade(int grade) {
  return grade >= BLUE && grade <= RED;
}
constexpr bool isJudgeMode(int mode) {
  return mode >= 1 && mode <= JUDGE_MODE_COUNT;
}
constexpr bool isGaugeMode(int mode) {
  return mode >= 1 && mode <= GAUGE_MODE_COUNT;
}

// Grade of a press `diffMs` away from its note (either side), or none when it is outside the
// YELLOW window and the note stays. Every bound is inclusive. `judgeMode` must be 1..4.
std::optional<int> judgePress(double diffMs, int judgeMode);

// A short note is missed (RED) once the clock is at least the YELLOW window past its time.
bool isShortNoteMissed(double clock, double noteTime, int judgeMode);

// A held lane takes a long-note head from the WHITE window before it until just before the
// YELLOW window after it; after that the head is missed.
bool isHoldHeadInWindow(double clock, double headTime, int judgeMode);
bool isHoldHeadMissed(double clock, double headTime, int judgeMode);

// Points of a grade in a gauge mode (1..5).
constexpr int pointsFor(int gaugeMode, int grade) {
  return gaugeBalance[gaugeMode].score[grade];
}

// Rate value: the rate sum over the judged count, floored to whole hundredths of a percent.
// 0 when nothing has been judged yet.
int rateValue(long long rateSum, long long judgedCount);

// "100.00", "98.53", "07.25", "00.05": two decimals, at least two digits before the point.
std::string formatRate(int rateHundredths);

// Result label of a grade ("blue" ... "red") and its judgement image name.
std::string_view gradeLabel(int grade);
std::string_view gradeImage(int grade);

}  // namespace loom
