// The rules of one play, without any display: the clock-driven note cursors, presses and
// releases, judgement, combo, score, rate and gauge, the gate and the event markers. The play
// scene drives it once per frame and draws what it reports through PlayView.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "play/balance.h"
#include "play/bms_chart.h"
#include "play/play_data.h"

namespace loom {

inline constexpr int PLAY_LANES = 7;  // playable lanes 1..7; lane 8 holds gate markers
inline constexpr double preRenderTime = 2500;

enum class JudgeKind { Short, HoldHead, HoldTick };

// What the play scene shows for the rules' events. Every call happens inside press(),
// release() or frame().
class PlayView {
 public:
  virtual ~PlayView() = default;
  virtual void noteCreated(int /*lane*/, size_t /*index*/) {}
  virtual void noteRemoved(int /*lane*/, size_t /*index*/) {}
  // A long note whose head is hold entry `start` (the tail is start + 1).
  virtual void longCreated(int /*lane*/, size_t /*start*/) {}
  virtual void longEnded(int /*lane*/, size_t /*start*/) {}
  virtual void judged(int /*lane*/, int /*grade*/, JudgeKind /*kind*/) {}
  // A press that judged a short note, `offsetMs` from it (negative: early); before judged().
  virtual void pressJudged(int /*lane*/, int /*grade*/, double /*offsetMs*/) {}
  virtual void gateGlide(bool /*opening*/, double /*duration*/) {}
  virtual void gateSettled(bool /*open*/) {}
  virtual void musicStart() {}
  virtual void eventMarker(size_t /*k*/) {}  // 1-based
  virtual void gaugeEmptied() {}
};

struct PlayRules {
  int judgeMode = EASY;
  int gaugeMode = 1;
  bool isStory = false;  // only missions run the gauge
  bool autoPlay = false;
  double longNoteTick = 125;
};

class PlayCore {
 public:
  // `outcome` receives judge and rate after every judgement.
  PlayCore(bmsReader::Chart chart, PlayRules rules, PlayData& outcome, PlayView& view);

  // The frame update: note creation, long-note checks, one event marker, the gate, then every
  // created short note's miss check in creation order. `clock` is this frame's play clock.
  void frame(double clock) {
    update(clock);
    noteChecks();
  }
  // The two halves of frame(), for a caller that does its own work between them.
  void update(double clock);
  void noteChecks();
  // Presses and releases between frames are judged with the clock of the last frame, or at `at`
  // (a play-clock time no earlier than that) when the press carries its own time.
  void press(int lane, std::optional<double> at = std::nullopt);
  void release(int lane);
  void setAutoPlay(bool on) { rules_.autoPlay = on; }
  // After the play ended, nothing reaches the rules any more.
  void stop() { stopped_ = true; }

  double clock() const { return clock_; }
  bool held(int lane) const { return lane >= 1 && lane <= PLAY_LANES && pressCount_[lane] > 0; }
  bool gateOpen() const { return gateOpen_; }
  bool musicStarted() const { return musicStarted_; }
  int combo() const { return combo_; }
  int maxCombo() const { return maxCombo_; }
  int score() const { return score_; }
  const PerGrade<int>& judgeCounts() const { return judge_; }
  // Percent; kept in hundredths of a percent so every step of the gauge table adds up exactly.
  double gauge() const { return static_cast<double>(gaugeUnits_) / 100.0; }
  long long judgedCount() const { return elapsedNote_; }
  int rateValue() const;
  const bmsReader::Chart& chart() const { return chart_; }
  const PlayRules& rules() const { return rules_; }
  bool stopped() const { return stopped_; }

 private:
  struct Lane {
    size_t createShort = 0, createLong = 0, judgeShort = 0, judgeLong = 0;
    double nextTick = 0;
  };
  struct Live {
    int lane;
    size_t index;
  };
  void createNotes(int lane);
  void longCheck(int lane);
  void gate();
  void record(int lane, int grade, JudgeKind kind);
  void removeShort(int lane, size_t index);

  bmsReader::Chart chart_;
  PlayRules rules_;
  PlayData& outcome_;
  PlayView& view_;
  double clock_ = -1e300;
  std::array<int, PLAY_LANES + 1> pressCount_{};
  std::array<Lane, PLAY_LANES + 1> lanes_{};
  std::vector<Live> live_;  // created short notes, in creation order
  size_t eventCursor_ = 0;
  size_t gatePair_ = 0;
  bool gateOpen_ = false;
  bool glideStarted_ = false;
  bool musicStarted_ = false;
  bool stopped_ = false;
  int combo_ = 0, maxCombo_ = 0, score_ = 0;
  PerGrade<int> judge_{};
  long long rateSum_ = 0, elapsedNote_ = 0;
  int gaugeUnits_ = 0;
};

// Lanes in the order the frame update works them.
inline constexpr std::array<int, 7> kFrameLaneOrder{5, 6, 7, 1, 2, 3, 4};

}  // namespace loom
