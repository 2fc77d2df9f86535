/*
 * Turns the time differences and sums of a play into grades, misses and rate text, using the
 * header's tables. The functions keep no state, and the judge mode indexes its table unchecked, so
 * callers must pass 1 to 4.
 */
#include "play/balance.h"

#include <cmath>
#include <cstdio>

namespace loom {

std::optional<int> judgePress(double diffMs, int judgeMode) {
  const JudgeRow& row = judgeBalance[judgeMode];
  const double d = std::fabs(diffMs);
  // Goes from the tightest window to the widest, so the first match is the best grade: in NORMAL,
  // 60 ms fails 54 but passes 108, giving WHITE.
  for (int grade = BLUE; grade <= YELLOW; ++grade) {
    if (d <= row.time[grade]) return grade;
  }
  return std::nullopt;
}

bool isShortNoteMissed(double clock, double noteTime, int judgeMode) {
  // At exactly the YELLOW bound this is already true while `judgePress` still grants YELLOW, so
  // the order of the two checks matters there.
  return clock - judgeBalance[judgeMode].time[YELLOW] >= noteTime;
}

bool isHoldHeadInWindow(double clock, double headTime, int judgeMode) {
  const JudgeRow& row = judgeBalance[judgeMode];
  return headTime - row.time[WHITE] <= clock && clock < headTime + row.time[YELLOW];
}

bool isHoldHeadMissed(double clock, double headTime, int judgeMode) {
  return clock >= headTime + judgeBalance[judgeMode].time[YELLOW];
}

int rateValue(long long rateSum, long long judgedCount) {
  if (judgedCount <= 0 || rateSum <= 0) return 0;
  // A sum of 20000 over 3 notes gives 6666, shown as "66.66".
  return static_cast<int>(rateSum / judgedCount);
}

std::string formatRate(int rateHundredths) {
  if (rateHundredths < 0) rateHundredths = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d", rateHundredths / 100, rateHundredths % 100);
  return text;
}

std::string_view gradeLabel(int grade) {
  static constexpr std::string_view labels[] = {"", "blue", "white", "yellow", "red"};
  return isGrade(grade) ? labels[grade] : std::string_view{};
}

std::string_view gradeImage(int grade) {
  static constexpr std::string_view images[] = {"", "judge_BLUE.png", "judge_WHITE.png",
                                                "judge_YELLOW.png", "judge_RED.png"};
  return isGrade(grade) ? images[grade] : std::string_view{};
}

}  // namespace loom
