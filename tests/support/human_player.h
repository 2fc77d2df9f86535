// A made-up player for replay tests and benchmarks: presses every note with a jitter around a
// bias, misses some, lets go of some long notes early, and plays through frames of uneven
// length, feeding the rules in the play scene's order while a recorder takes the replay down.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "play/replay.h"
#include "play/replay_run.h"

namespace loom_test {

struct HumanStyle {
  double biasMs = 0;         // mean press offset: positive is late
  double jitterMs = 15;      // spread of press offsets
  double missChance = 0;     // of leaving a note alone
  double earlyRelease = 0;   // chance of letting a long note go halfway
  double frameJitterMs = 1;  // frames of 1000/60 ms, give or take this
  double stallChance = 0;    // of a 60 ms frame
  bool touch = false;
  std::optional<double> forceEndAt;  // a force key at this clock
  bool forceClear = true;
  std::optional<double> autoPlayAt;  // autoplay switched on at this clock
  unsigned seed = 1;
};

struct Input {
  double at;
  int lane;
  bool press;
};

inline std::vector<Input> humanInputs(const loom::bmsReader::Chart& chart, const HumanStyle& s) {
  std::mt19937 rng(s.seed);
  std::normal_distribution<double> offset(s.biasMs, s.jitterMs);
  std::uniform_real_distribution<double> chance(0, 1), hold(40, 110);
  std::vector<Input> in;
  for (int lane = 1; lane <= loom::PLAY_LANES; ++lane) {
    const auto& l = chart.lane(lane);
    std::vector<std::pair<double, double>> taps;  // press, release
    for (const auto& n : l.note) {
      if (chance(rng) < s.missChance) continue;
      const double at = n.timing + offset(rng);
      taps.push_back({at, at + hold(rng)});
    }
    for (size_t i = 0; i + 1 < l.hold.size(); i += 2) {
      if (chance(rng) < s.missChance) continue;
      const double start = l.hold[i].timing, end = l.hold[i + 1].timing;
      const double at = start + offset(rng);
      const double until =
          chance(rng) < s.earlyRelease ? (start + end) / 2 : end + std::abs(offset(rng));
      taps.push_back({at, std::max(at + 20, until)});
    }
    // One finger per lane: each press lets go before the next one comes.
    std::sort(taps.begin(), taps.end());
    for (size_t i = 0; i < taps.size(); ++i) {
      double release = taps[i].second;
      if (i + 1 < taps.size()) release = std::min(release, taps[i + 1].first - 4);
      if (release <= taps[i].first) continue;
      in.push_back({taps[i].first, lane, true});
      in.push_back({release, lane, false});
    }
  }
  std::stable_sort(in.begin(), in.end(),
                   [](const Input& a, const Input& b) { return a.at < b.at; });
  return in;
}

struct LivePlay {
  loom::replay::Replay replay;
  std::vector<loom::replay::Judgement> judgements;
};

// The play as the play scene runs it: inputs that came before a frame are judged before it
// (at the last frame's clock, or at their own time with precise input), then the frame update,
// the end of the music, and the notes' own checks.
inline LivePlay playLive(std::string_view chartBytes, const loom::bmsReader::LaneIndex& lanes,
                         double syncMs, loom::PlayRules rules, bool precise,
                         const HumanStyle& style) {
  using namespace loom;
  std::string error;
  auto chart = bmsReader::readText(chartBytes, lanes, syncMs, error);
  if (!chart) return {};
  double last = 0;
  for (const auto& l : chart->lanes)
    for (const auto* list : {&l.note, &l.hold})
      if (!list->empty()) last = std::max(last, list->back().timing);
  const double duration = replay::quantizeMs(last + 1500);
  rules.longNoteTick = 60.0 / chart->bpm * 1000 / 4;
  const std::vector<Input> inputs = humanInputs(*chart, style);

  struct View : PlayView {
    std::vector<replay::Judgement> judgements;
    std::optional<double> offset;
    bool emptied = false;
    void pressJudged(int, int, double o) override { offset = o; }
    void judged(int lane, int grade, JudgeKind kind) override {
      judgements.push_back({lane, grade, kind, kind == JudgeKind::Short ? offset : std::nullopt});
      offset.reset();
    }
    void gaugeEmptied() override { emptied = true; }
  } view;
  PlayData outcome;
  PlayCore core(std::move(*chart), rules, outcome, view);
  replay::Recorder rec;
  rec.start({.gameVersion = 1,
             .chartHash = replay::chartHash(chartBytes),
             .judgeMode = rules.judgeMode,
             .gaugeMode = rules.gaugeMode,
             .isStory = rules.isStory,
             .preciseInput = precise,
             .autoPlayAtStart = rules.autoPlay,
             .lanes = lanes,
             .syncUs = replay::toUs(syncMs),
             .longNoteTick = rules.longNoteTick,
             .musicDurationUs = replay::toUs(duration)});

  std::mt19937 rng(style.seed * 7919u + 1);
  std::uniform_real_distribution<double> jitter(-style.frameJitterMs, style.frameJitterMs);
  std::uniform_real_distribution<double> chance(0, 1);
  double raw = -3500;
  double lastClock = -1e300;
  size_t next = 0;
  bool forced = false, autoSwitched = false;
  std::optional<replay::ReplayEnd> end;
  while (!end) {
    raw += chance(rng) < style.stallChance ? 60 : 1000.0 / 60 + jitter(rng);
    const double clock = replay::quantizeMs(raw);
    for (; next < inputs.size() && inputs[next].at <= clock && !end; ++next) {
      const Input& i = inputs[next];
      if (i.press) {
        std::optional<double> at;
        if (precise) at = replay::quantizeMs(std::max(i.at, lastClock));
        rec.press(i.lane, style.touch, at);
        core.press(i.lane, at);
        if (view.emptied) end = replay::ReplayEnd::GaugeEmpty;
      } else {
        rec.release(i.lane, style.touch);
        core.release(i.lane);
      }
    }
    if (end) break;
    if (style.autoPlayAt && !autoSwitched && clock >= *style.autoPlayAt) {
      autoSwitched = true;
      rec.autoPlay(true);
      core.setAutoPlay(true);
    }
    if (style.forceEndAt && !forced && clock >= *style.forceEndAt) {
      forced = true;
      rec.forceEnd(style.forceClear);
      end = style.forceClear ? replay::ReplayEnd::ForceClear : replay::ReplayEnd::ForceFail;
      break;
    }
    rec.frame(clock);
    lastClock = clock;
    core.update(clock);
    if (view.emptied) {
      end = replay::ReplayEnd::GaugeEmpty;
      break;
    }
    if (clock >= duration + 1000) {
      end = replay::ReplayEnd::MusicOver;
      break;
    }
    core.noteChecks();
    if (view.emptied) end = replay::ReplayEnd::GaugeEmpty;
  }
  core.stop();
  return {rec.finish(core, *end), std::move(view.judgements)};
}

}  // namespace loom_test
