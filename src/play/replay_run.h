// Re-running a replay: the play core fed with the replay's frames and presses on its chart,
// exactly as the play scene fed it, so the outcome can be compared with the one recorded.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "play/replay.h"

namespace loom::replay {

struct Judgement {
  int lane = 0;
  int grade = 0;
  JudgeKind kind = JudgeKind::Short;
  std::optional<double> offsetMs;  // presses on short notes: the press minus the note time
};

struct RunResult {
  Outcome outcome;
  std::vector<Judgement> judgements;  // in the order they were made
};

// Feeds a replay's events into a core one at a time, keeping the play scene's frame order: the
// update, the end of the music, then the notes' own checks.
class Runner : private PlayView {
 public:
  // `chart` must be the replay's chart read with its lanes and sync.
  Runner(const Replay& replay, bmsReader::Chart chart, PlayView* forward = nullptr);
  // Applies one event; false once the play has ended (the event is then not applied).
  bool apply(const Event& e);
  bool ended() const { return end_.has_value(); }
  std::optional<ReplayEnd> end() const { return end_; }
  const PlayCore& core() const { return core_; }
  RunResult result() const {
    return {outcomeOf(core_, end_.value_or(ReplayEnd::MusicOver)), judgements_};
  }

 private:
  void judged(int lane, int grade, JudgeKind kind) override;
  void pressJudged(int lane, int grade, double offsetMs) override;
  void gaugeEmptied() override;
  // Everything else goes to `forward` (a watching play scene) when there is one.
  void noteCreated(int lane, size_t index) override;
  void noteRemoved(int lane, size_t index) override;
  void longCreated(int lane, size_t start) override;
  void longEnded(int lane, size_t start) override;
  void gateGlide(bool opening, double duration) override;
  void gateSettled(bool open) override;
  void musicStart() override;
  void eventMarker(size_t k) override;

  PlayData outcome_;
  PlayCore core_;
  PlayView* forward_;
  double endClock_;
  std::optional<ReplayEnd> end_;
  std::optional<double> pendingOffset_;
  std::vector<Judgement> judgements_;
};

// The chart a replay was played on, read from the chart file's bytes with the replay's lanes
// and sync; none with the reason when the bytes are not that chart or do not read.
std::optional<bmsReader::Chart> chartFor(const Replay& replay, std::string_view chartBytes,
                                         std::string& error);

// Re-runs `replay` on the chart file's bytes. None, with the reason, when the chart is another
// or changed, or the events end before the play does or go on after it.
std::optional<RunResult> rerun(const Replay& replay, std::string_view chartBytes,
                               std::string& error);

// rerun(), and also refused when the outcome computed differs from the one the replay holds.
std::optional<RunResult> verify(const Replay& replay, std::string_view chartBytes,
                                std::string& error);

// "judge 120/3/1/0 score 14880 rate 98.53 combo 119 gauge 100.00 cleared" for messages.
std::string describe(const Outcome& o);

}  // namespace loom::replay
