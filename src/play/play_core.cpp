/*
 * Runs the rules of a play from a clock and key presses, reporting through the view and the
 * outcome. Each lane has separate cursors for creating and for judging notes; they only move
 * forward, so a note is judged once. Judgements from presses, misses and long notes all meet in
 * record(), which updates combo, rate, gauge and score. View calls may stop the play midway, which
 * is why stopped_ is tested again after them.
 */
#include "play/play_core.h"

#include <algorithm>
#include <cmath>

namespace loom {

using bmsReader::NoteType;

namespace {

// A gauge value or step of the table in hundredths of a percent (the table's finest step is 0.05).
int gaugeUnits(double percent) {
  // Rounds because a cast alone would truncate: 1.15 * 100 is slightly below 115 in binary and
  // would become 114.
  return static_cast<int>(std::lround(percent * 100));
}

}  // namespace

// The chart is owned here, but `outcome` and `view` are kept as references and must outlive the
// core. The gauge takes its starting value even outside a story, where it then stays put.
PlayCore::PlayCore(bmsReader::Chart chart, PlayRules rules, PlayData& outcome, PlayView& view)
    : chart_(std::move(chart)), rules_(rules), outcome_(outcome), view_(view) {
  gaugeUnits_ = gaugeUnits(gaugeBalance[rules_.gaugeMode].init);
}

int PlayCore::rateValue() const {
  return loom::rateValue(rateSum_, elapsedNote_);
}

void PlayCore::update(double clock) {
  if (stopped_) return;
  clock_ = clock;
  if (!musicStarted_ && clock_ >= chart_.trackPlayTiming.value_or(0)) {
    musicStarted_ = true;
    view_.musicStart();
  }
  // Each lane creates notes before its long check.
  for (int lane : kFrameLaneOrder) {
    createNotes(lane);
    longCheck(lane);
    if (stopped_) return;
  }
  // One marker is reported per update, so after a clock jump the overdue ones follow in later
  // frames.
  if (eventCursor_ < chart_.event.size() && clock_ >= chart_.event[eventCursor_].timing) {
    ++eventCursor_;
    view_.eventMarker(eventCursor_);
    if (stopped_) return;
  }
  gate();
}

void PlayCore::noteChecks() {
  if (stopped_) return;
  // Each created short note's own check, in the order the notes were created.
  const size_t count = live_.size();
  // A note waits until it is the next unjudged one of its lane. removeShort moves that cursor on,
  // so two overdue notes of a lane can both be judged in this pass. Entries are erased only after
  // the loop, which keeps the indexes valid.
  for (size_t i = 0; i < count && !stopped_; ++i) {
    Live n = live_[i];
    Lane& l = lanes_[n.lane];
    if (n.index < l.judgeShort) continue;  // already judged by a press
    double t = chart_.lane(n.lane).note[n.index].timing;
    bool due = rules_.autoPlay ? clock_ >= t : isShortNoteMissed(clock_, t, rules_.judgeMode);
    if (!due || n.index != l.judgeShort) continue;
    record(n.lane, rules_.autoPlay ? BLUE : RED, JudgeKind::Short);
    removeShort(n.lane, n.index);
  }
  std::erase_if(live_, [this](const Live& n) { return n.index < lanes_[n.lane].judgeShort; });
}

void PlayCore::createNotes(int lane) {
  Lane& l = lanes_[lane];
  const auto& notes = chart_.lane(lane).note;
  // Skips notes judged before they were created, so they never appear. At most one short and one
  // long note is created per lane and call; a note due at 4000 appears from clock 1500.
  l.createShort = std::max(l.createShort, l.judgeShort);
  if (l.createShort < notes.size() && clock_ >= notes[l.createShort].timing - preRenderTime) {
    live_.push_back({lane, l.createShort});
    view_.noteCreated(lane, l.createShort);
    ++l.createShort;
  }
  const auto& holds = chart_.lane(lane).hold;
  if (l.createLong + 1 < holds.size() && holds[l.createLong].noteType == NoteType::HOLD_START &&
      clock_ >= holds[l.createLong].timing - preRenderTime) {
    view_.longCreated(lane, l.createLong);
    l.createLong += 2;
  }
}

// Takes at most one step per call: the head, a tick or the end. A lane already held when the
// window opens hits the head without a new press. After a missed head the cursor still moves to
// the tail, so the ticks are judged too. The end itself gives no judgement.
void PlayCore::longCheck(int lane) {
  Lane& l = lanes_[lane];
  const auto& holds = chart_.lane(lane).hold;
  if (l.judgeLong >= holds.size()) return;
  const auto& entry = holds[l.judgeLong];
  const double tick = rules_.longNoteTick;
  if (entry.noteType == NoteType::HOLD_START) {
    if (l.judgeLong + 1 >= holds.size()) return;  // an unpaired head is never played
    double t = entry.timing;
    std::optional<int> grade;
    if (rules_.autoPlay) {
      if (clock_ >= t) grade = BLUE;
    } else if (isHoldHeadInWindow(clock_, t, rules_.judgeMode) && held(lane)) {
      grade = BLUE;
    } else if (isHoldHeadMissed(clock_, t, rules_.judgeMode)) {
      grade = RED;
    }
    if (!grade) return;
    l.nextTick = clock_ + tick;
    ++l.judgeLong;
    record(lane, *grade, JudgeKind::HoldHead);
    return;
  }
  // A HOLD_END: ticks between start + tick and end − tick, then the end.
  const double s = holds[l.judgeLong - 1].timing;
  const double e = entry.timing;
  if (clock_ >= e) {
    size_t start = l.judgeLong - 1;
    ++l.judgeLong;
    view_.longEnded(lane, start);
    return;
  }
  // For a hold from 1000 to 2000 with tick 125, ticks can fall from 1125 up to, but not including,
  // 1875. The next one counts from this frame's clock, so a tick judged at 1130 puts the next at
  // 1255 or later.
  if (clock_ < s + tick || clock_ >= e - tick || clock_ < l.nextTick) return;
  l.nextTick = clock_ + tick;
  record(lane, (rules_.autoPlay || held(lane)) ? BLUE : RED, JudgeKind::HoldTick);
}

// Markers work in pairs, one pair at a time. For a pair at 1000 and 3000 the glide starts at 1500,
// a quarter of the way in, and the gate flips at 3000. If a frame jumps past both, the glide is
// still reported before the settling.
void PlayCore::gate() {
  const auto& markers = chart_.lane(bmsReader::GATE_MARKER_LANE).hold;
  const size_t at = gatePair_ * 2;
  if (at + 1 >= markers.size()) return;
  auto& start = chart_.lane(bmsReader::GATE_MARKER_LANE).hold[at];
  const double end = markers[at + 1].timing;
  const double duration = end - start.timing;
  if (clock_ >= start.timing && !start.warned.value_or(false)) start.warned = true;
  if (!glideStarted_ && clock_ >= start.timing + duration / 4) {
    glideStarted_ = true;
    view_.gateGlide(!gateOpen_, duration);
  }
  if (clock_ >= end) {
    gateOpen_ = !gateOpen_;
    glideStarted_ = false;
    ++gatePair_;
    view_.gateSettled(gateOpen_);
  }
}

void PlayCore::press(int lane, std::optional<double> at) {
  if (stopped_ || lane < 1 || lane > PLAY_LANES) return;
  // Counted before the autoplay exit, so held() is right if autoplay is switched off later. A
  // count rather than a flag keeps the lane held until each of several overlapping presses is
  // released.
  ++pressCount_[lane];
  if (rules_.autoPlay) return;
  Lane& l = lanes_[lane];
  const auto& notes = chart_.lane(lane).note;
  if (l.judgeShort >= notes.size()) return;
  // A time earlier than the last frame is raised to that frame's clock. Only the lane's next
  // unjudged note is tried, and a press that gets no grade leaves it waiting.
  const double when = at ? std::max(*at, clock_) : clock_;
  auto grade = judgePress(std::abs(when - notes[l.judgeShort].timing), rules_.judgeMode);
  if (!grade) return;
  size_t index = l.judgeShort;
  view_.pressJudged(lane, *grade, when - notes[l.judgeShort].timing);
  record(lane, *grade, JudgeKind::Short);
  removeShort(lane, index);
}

// Works after the play has stopped as well; a release without a press leaves the count at 0.
void PlayCore::release(int lane) {
  if (lane < 1 || lane > PLAY_LANES) return;
  if (pressCount_[lane] > 0) --pressCount_[lane];
}

void PlayCore::removeShort(int lane, size_t index) {
  Lane& l = lanes_[lane];
  if (index != l.judgeShort) return;
  ++l.judgeShort;
  // The view hears only of notes it was told about at creation.
  if (index < l.createShort) view_.noteRemoved(lane, index);
}

// Totals are updated before the view is called, so the view reads current values. Grades other
// than BLUE, WHITE and RED leave the combo as it is.
void PlayCore::record(int lane, int grade, JudgeKind kind) {
  if (stopped_) return;
  PerGrade<int> judge = outcome_.judge.value_or(PerGrade<int>{});
  judge[grade] += 1;
  outcome_.judge = judge;
  ++judge_[grade];
  ++elapsedNote_;
  rateSum_ += judgeBalance[rules_.judgeMode].rate[grade];
  if (grade == BLUE || grade == WHITE) {
    ++combo_;
    maxCombo_ = std::max(maxCombo_, combo_);
  } else if (grade == RED) {
    combo_ = 0;
  }
  outcome_.rate = formatRate(rateValue());
  if (rules_.isStory) {
    const GaugeRow& row = gaugeBalance[rules_.gaugeMode];
    // Capped at 10000 units: 9990 plus a step of 0.25 percent (25 units) gives 10000, not 10015.
    gaugeUnits_ = std::min(gaugeUnits(100), gaugeUnits_ + gaugeUnits(row.delta[grade]));
    if (gaugeUnits_ <= 0) {
      gaugeUnits_ = 0;
      // Without isGameOver the gauge rests at 0 and the play goes on scoring. With it, the view is
      // told, but the core does not stop itself: that takes a call to stop().
      if (row.isGameOver) {
        // The judgement that empties the gauge counts, but its points never reach the score.
        view_.judged(lane, grade, kind);
        view_.gaugeEmptied();
        return;
      }
    }
  }
  score_ = std::max(0, score_ + pointsFor(rules_.gaugeMode, grade));
  view_.judged(lane, grade, kind);
}

}  // namespace loom
