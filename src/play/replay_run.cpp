/*
 * Plays a recorded replay through the rules again and compares the result. chartFor() makes sure
 * the chart is the same one, rerun() feeds the events to a Runner until the play ends, and
 * verify() compares the outcomes. Runner is also the core's view: the core's callbacks collect
 * judgements and can end the play in the middle of an event.
 */
#include "play/replay_run.h"

#include <cstdio>

namespace loom::replay {

// The core takes outcome_ and this object, so outcome_ must stay declared before core_ to be
// constructed first. A 120 s track gives endClock_ = 121000 ms.
Runner::Runner(const Replay& replay, bmsReader::Chart chart, PlayView* forward)
    : core_(std::move(chart),
            PlayRules{.judgeMode = replay.judgeMode,
                      .gaugeMode = replay.gaugeMode,
                      .isStory = replay.isStory,
                      .autoPlay = replay.autoPlayAtStart,
                      .longNoteTick = replay.longNoteTick},
            outcome_, *this),
      forward_(forward),
      endClock_(toMs(replay.musicDurationUs) + 1000) {}

// The event that ends the play still returns true, so it counts as applied; only events after it
// return false.
bool Runner::apply(const Event& e) {
  if (end_) return false;
  switch (e.kind) {
    case EventKind::Frame: {
      const double clock = toMs(e.us);
      core_.update(clock);
      // The update may have called gaugeEmptied(). An empty gauge then takes precedence over the
      // music's end on the same frame, and the note checks are skipped.
      if (end_) break;
      if (clock >= endClock_) {
        end_ = ReplayEnd::MusicOver;
        break;
      }
      core_.noteChecks();
      break;
    }
    case EventKind::Press:
      // A press without its own time passes nullopt, not 0, which would be a real moment on the
      // clock.
      core_.press(e.lane, e.timed ? std::optional<double>(toMs(e.us)) : std::nullopt);
      break;
    case EventKind::Release:
      core_.release(e.lane);
      break;
    case EventKind::AutoPlay:
      core_.setAutoPlay(e.on);
      break;
    case EventKind::ForceClear:
      end_ = ReplayEnd::ForceClear;
      break;
    case EventKind::ForceFail:
      end_ = ReplayEnd::ForceFail;
      break;
  }
  // Stopped here, once the core's own call has returned, rather than from inside gaugeEmptied().
  if (end_) core_.stop();
  return true;
}

// Holds the offset for the judged() call that follows, since that callback doesn't carry one.
void Runner::pressJudged(int lane, int grade, double offsetMs) {
  pendingOffset_ = offsetMs;
  if (forward_) forward_->pressJudged(lane, grade, offsetMs);
}

void Runner::judged(int lane, int grade, JudgeKind kind) {
  judgements_.push_back(
      {lane, grade, kind, kind == JudgeKind::Short ? pendingOffset_ : std::nullopt});
  // Cleared after every judgement, whatever its kind, so an offset can't attach to a later note
  // that was not pressed.
  pendingOffset_.reset();
  if (forward_) forward_->judged(lane, grade, kind);
}

// Only marks the end; apply() sees it after the core call and stops the core.
void Runner::gaugeEmptied() {
  end_ = ReplayEnd::GaugeEmpty;
  if (forward_) forward_->gaugeEmptied();
}

void Runner::noteCreated(int lane, size_t index) {
  if (forward_) forward_->noteCreated(lane, index);
}
void Runner::noteRemoved(int lane, size_t index) {
  if (forward_) forward_->noteRemoved(lane, index);
}
void Runner::longCreated(int lane, size_t start) {
  if (forward_) forward_->longCreated(lane, start);
}
void Runner::longEnded(int lane, size_t start) {
  if (forward_) forward_->longEnded(lane, start);
}
void Runner::gateGlide(bool opening, double duration) {
  if (forward_) forward_->gateGlide(opening, duration);
}
void Runner::gateSettled(bool open) {
  if (forward_) forward_->gateSettled(open);
}
void Runner::musicStart() {
  if (forward_) forward_->musicStart();
}
void Runner::eventMarker(size_t k) {
  if (forward_) forward_->eventMarker(k);
}

std::optional<bmsReader::Chart> chartFor(const Replay& replay, std::string_view chartBytes,
                                         std::string& error) {
  // Checked before parsing, as even one changed byte could alter the play. The message shows the
  // first 12 hex digits of each hash, which is six bytes.
  if (chartHash(chartBytes) != replay.chartHash) {
    error = "the replay is of another chart, or the chart has changed since (chart " +
            hashHex(chartHash(chartBytes)).substr(0, 12) + ", replay " +
            hashHex(replay.chartHash).substr(0, 12) + ")";
    return std::nullopt;
  }
  std::string why;
  // Lanes and sync come from the replay, not from the current settings, so the notes fall where
  // they did in the recorded play.
  auto chart = bmsReader::readText(chartBytes, replay.lanes, toMs(replay.syncUs), why);
  if (!chart) error = "the chart does not read: " + why;
  return chart;
}

std::optional<RunResult> rerun(const Replay& replay, std::string_view chartBytes,
                               std::string& error) {
  auto chart = chartFor(replay, chartBytes, error);
  if (!chart) return std::nullopt;
  Runner runner(replay, std::move(*chart));
  size_t applied = 0;
  for (const Event& e : replay.events) {
    if (!runner.apply(e)) break;
    ++applied;
  }
  // Tested first: if the play never ended, every event was applied and the count below would find
  // nothing wrong.
  if (!runner.ended()) {
    error = "the replay is cut short: its events end before the play does";
    return std::nullopt;
  }
  // If a play of 100 events ends on the 98th, applied is 98 and two are left over.
  if (applied != replay.events.size()) {
    error = "the replay goes on after the play ended (" +
            std::to_string(replay.events.size() - applied) + " events left)";
    return std::nullopt;
  }
  return runner.result();
}

std::optional<RunResult> verify(const Replay& replay, std::string_view chartBytes,
                                std::string& error) {
  auto run = rerun(replay, chartBytes, error);
  // Compares every Outcome field, including how the play ended, so an equal score alone is not
  // enough.
  if (run && !(run->outcome == replay.outcome)) {
    error = "the outcome differs from its re-run: replay says " + describe(replay.outcome) +
            ", re-run gives " + describe(run->outcome);
    return std::nullopt;
  }
  return run;
}

// Hundredths are split by integer division: a gauge of 507 prints as 5.07. The names in `ends`
// must keep the order of ReplayEnd's values.
std::string describe(const Outcome& o) {
  static const char* ends[] = {"music over", "gauge empty", "forced clear", "forced fail"};
  char text[200];
  std::snprintf(text, sizeof text, "judge %d/%d/%d/%d score %d rate %s combo %d gauge %d.%02d (%s)",
                o.judge[BLUE], o.judge[WHITE], o.judge[YELLOW], o.judge[RED], o.score,
                formatRate(o.rate).c_str(), o.maxCombo, o.gaugeUnits / 100, o.gaugeUnits % 100,
                ends[static_cast<int>(o.end)]);
  return text;
}

}  // namespace loom::replay
