/*
 * Reduces a run's judgements to lane accuracy and press timing in one pass. A judgement with a
 * valid lane and grade counts for its lane even without an offset, while only those with an offset
 * feed the mean, spread and histogram. The sync hint is then set only when there are enough
 * presses and the mean is far enough from zero.
 */
#include "play/timing_stats.h"

#include <algorithm>
#include <cmath>

namespace loom {

TimingStats analyseTiming(const replay::RunResult& run, int judgeMode) {
  TimingStats s;
  if (!isJudgeMode(judgeMode)) judgeMode = EASY;
  s.rangeMs = judgeBalance[judgeMode].time[YELLOW];
  std::array<long long, PLAY_LANES + 1> rateSum{};
  double sum = 0, squares = 0;
  for (const replay::Judgement& j : run.judgements) {
    if (j.lane >= 1 && j.lane <= PLAY_LANES && isGrade(j.grade)) {
      ++s.lanes[j.lane].judged;
      rateSum[j.lane] += judgeBalance[judgeMode].rate[j.grade];
    }
    if (!j.offsetMs) continue;
    const double o = *j.offsetMs;
    ++s.presses;
    if (o < 0) ++s.early;
    if (o > 0) ++s.late;
    sum += o;
    squares += o * o;
    const double t = (o + s.rangeMs) / (2 * s.rangeMs);
    // With a range of 50, offset 0 gives t = 0.5 and bin 12, the middle; offsets of 50 or more are
    // clamped into bin 24.
    s.histogram[std::clamp(static_cast<int>(t * kTimingBins), 0, kTimingBins - 1)] += 1;
  }
  for (int lane = 1; lane <= PLAY_LANES; ++lane)
    s.lanes[lane].rate = rateValue(rateSum[lane], s.lanes[lane].judged);
  if (s.presses > 0) {
    s.meanMs = sum / s.presses;
    // Rounding can leave the variance slightly below zero, which sqrt would turn into NaN.
    s.spreadMs = std::sqrt(std::max(0.0, squares / s.presses - s.meanMs * s.meanMs));
  }
  if (s.presses >= kSyncHintMinPresses && std::abs(s.meanMs) >= kSyncHintMinMs)
    s.syncHint = static_cast<int>(std::lround(s.meanMs));
  return s;
}

std::string syncHintText(int hintMs) {
  const std::string n = std::to_string(std::abs(hintMs));
  return "you press about " + n + " ms " + (hintMs > 0 ? "late" : "early") + ": sync " +
         (hintMs > 0 ? "+" : "-") + n + "?";
}

}  // namespace loom
