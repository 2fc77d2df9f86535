#include "charter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "chart_check.h"
#include "rng.h"

namespace musicgen {
namespace {

struct Candidate {
  int step;
  int len;  // > 0: a long note of this many steps
  double priority;
  std::vector<int> lanes;  // preferred lanes, best first
  bool gate = false;
};

struct LevelRules {
  int grid;      // finest step spacing used, in sixteenths
  int leadGrid;  // the melody may go finer
  double notesPerSecond;
  double minGapMs;   // between two different note times
  double laneGapMs;  // between two notes on one lane
  int maxChord;
  bool holdsBlockAll;  // nothing else is played during a long note
  int maxPresses;      // fingers down at once, held notes included
  bool handHolds;      // a hand that holds a note may tap its other lanes
};

LevelRules rulesFor(int level) {
  static const double density[11] = {0, 0.9, 1.2, 1.6, 2.1, 2.6, 3.2, 3.9, 4.7, 5.5, 6.4};
  static const double gap[11] = {0, 380, 300, 220, 180, 140, 120, 100, 80, 70, 60};
  LevelRules r;
  r.grid = level <= 2 ? 4 : (level <= 7 ? 2 : 1);
  r.leadGrid = level <= 2 ? 4 : (level <= 5 ? 2 : 1);
  r.notesPerSecond = density[std::clamp(level, 1, 10)];
  r.minGapMs = gap[std::clamp(level, 1, 10)];
  r.laneGapMs = std::max(level < 8 ? 250.0 : 160.0, r.minGapMs * 2.2);
  r.maxChord = level <= 3 ? 1 : (level <= 8 ? 2 : 3);
  r.holdsBlockAll = level <= 3;
  r.maxPresses = level < 9 ? 2 : 3;
  r.handHolds = level >= 8;
  return r;
}

double sectionWeight(SectionKind k) {
  switch (k) {
    case SectionKind::Intro:
      return 0.45;
    case SectionKind::Verse:
      return 0.85;
    case SectionKind::Build:
      return 0.9;
    case SectionKind::Climax:
      return 1.15;
    case SectionKind::Break:
      return 0.55;
    case SectionKind::Outro:
      return 0.45;
  }
  return 1.0;
}

std::vector<int> rotate(std::vector<int> lanes, int by) {
  if (lanes.empty()) return lanes;
  std::rotate(lanes.begin(), lanes.begin() + (by % int(lanes.size())), lanes.end());
  return lanes;
}

struct Placer {
  const Song& song;
  const TempoMap& map;
  LevelRules rules;
  std::vector<ChartNote> notes;
  std::map<int, int> countAt;  // step -> notes at that step

  double ms(int step) const { return map.msAt(step); }

  bool laneFree(int lane, double from, double to) const {
    for (const auto& n : notes) {
      if (n.lane != lane) continue;
      double s = ms(n.step), e = n.endStep < 0 ? s : ms(n.endStep);
      if (s - rules.laneGapMs < to && from < e + rules.laneGapMs) return false;
    }
    return true;
  }

  bool inHold(double from, double to, int exceptLane) const {
    for (const auto& n : notes) {
      if (n.endStep < 0 || n.lane == exceptLane) continue;
      double s = ms(n.step), e = ms(n.endStep);
      if (s - rules.minGapMs < to && from < e + rules.minGapMs) return true;
    }
    return false;
  }

  static int hand(int lane) {
    if (lane == 1 || lane == 2 || lane == 5) return 0;
    if (lane == 3 || lane == 4 || lane == 6) return 1;
    return -1;
  }

  // Fingers down at `t`: notes starting then plus long notes held through it.
  int pressesAt(double t) const {
    int n = 0;
    for (const auto& o : notes) {
      double s = ms(o.step);
      if (std::fabs(s - t) < 1.0 || (o.endStep >= 0 && s < t && ms(o.endStep) > t + 0.5)) ++n;
    }
    return n;
  }

  bool handsFree(int lane, double from, double to, bool isHold) const {
    if (pressesAt(from) >= rules.maxPresses) return false;
    for (const auto& o : notes) {
      double s = ms(o.step);
      if (isHold && s > from + 0.5 && s <= to + 0.5 && pressesAt(s) >= rules.maxPresses)
        return false;
      if (rules.handHolds || o.lane == lane || hand(o.lane) < 0 || hand(o.lane) != hand(lane))
        continue;
      double e = o.endStep < 0 ? s : ms(o.endStep);
      if (o.endStep >= 0 && from >= s - 0.5 && from <= e + 0.5) return false;
      if (isHold && s >= from - 0.5 && s <= to + 0.5) return false;
    }
    return true;
  }

  std::array<int, 8> perLane() const {
    std::array<int, 8> c{};
    for (const auto& n : notes) ++c[size_t(std::clamp(n.lane, 0, 7))];
    return c;
  }

  // Preferred lanes, with a lane that already carries far more than its neighbours moved last,
  // so every lane gets its share and the two stream lanes stay even.
  std::vector<int> balanced(std::vector<int> lanes) const {
    auto c = perLane();
    if (lanes.size() == 2 && lanes[0] >= 5 && lanes[0] <= 6) {
      if (c[size_t(lanes[0])] > c[size_t(lanes[1])]) std::swap(lanes[0], lanes[1]);
      return lanes;
    }
    int least = std::min({c[1], c[2], c[3], c[4]});
    std::stable_partition(lanes.begin(), lanes.end(),
                          [&](int l) { return l < 1 || l > 4 || c[size_t(l)] <= least * 1.5 + 6; });
    return lanes;
  }

  bool timeFree(int step, double from, double to, bool isHold) const {
    for (const auto& [s, c] : countAt) {
      if (s == step) continue;
      double t = ms(s);
      if (t > from - rules.minGapMs && t < to + rules.minGapMs) return false;
    }
    if (rules.holdsBlockAll && inHold(from, to, -1)) return false;
    if (rules.holdsBlockAll && isHold) {
      for (const auto& [s, c] : countAt)
        if (ms(s) >= from - rules.minGapMs && ms(s) <= to + rules.minGapMs) return false;
    }
    return true;
  }

  bool place(const Candidate& c) {
    const bool hold = c.len > 0;
    const double from = ms(c.step), to = hold ? ms(c.step + c.len) : from;
    int here = countAt.count(c.step) ? countAt[c.step] : 0;
    int maxHere = rules.maxChord;
    if (maxHere > 1 && c.step % 4 != 0 && rules.grid > 1) maxHere = 1;
    if (here >= maxHere) return false;
    if (here > 0 && hold && rules.maxChord < 3) return false;
    if (!timeFree(c.step, from, to, hold)) return false;
    for (int lane : balanced(c.lanes)) {
      if (!laneFree(lane, from, to) || !handsFree(lane, from, to, hold)) continue;
      notes.push_back({lane, c.step, hold ? c.step + c.len : -1});
      countAt[c.step] = here + 1;
      return true;
    }
    return false;
  }
};

std::vector<PlayNote> asPlayed(const std::vector<ChartNote>& notes, const TempoMap& map) {
  std::vector<PlayNote> out;
  for (const auto& n : notes)
    out.push_back(
        {n.lane, map.msAt(n.step), n.endStep < 0 ? map.msAt(n.step) : map.msAt(n.endStep)});
  return out;
}

// What the placer could not see (runs, balance over the whole chart, the odd clash): each note
// the rules blame moves to another lane of its kind if that clears it, and goes otherwise.
void repair(std::vector<ChartNote>& notes, const TempoMap& map, int level) {
  auto order = [](std::vector<ChartNote>& v) {
    std::stable_sort(v.begin(), v.end(), [](const ChartNote& a, const ChartNote& b) {
      return a.step != b.step ? a.step < b.step : a.lane < b.lane;
    });
  };
  order(notes);
  auto count = [&](const std::vector<ChartNote>& v) {
    return playabilityViolations(asPlayed(v, map), level).size();
  };
  for (int round = 0; round < 400; ++round) {
    auto found = playabilityViolations(asPlayed(notes, map), level);
    if (found.empty()) return;
    const size_t before = found.size();
    size_t blamed = found.front().note;
    std::vector<int> targets;
    if (blamed == kWholeChart) {
      // Move one note from the fullest lane of the family the message names to the emptiest.
      const bool stream = found.front().what.find("stream") != std::string::npos;
      std::array<int, 8> c{};
      for (const auto& n : notes) ++c[size_t(std::clamp(n.lane, 0, 7))];
      std::vector<int> family = stream ? std::vector<int>{5, 6} : std::vector<int>{1, 2, 3, 4};
      int full = family[0], empty = family[0];
      for (int l : family) {
        if (c[size_t(l)] > c[size_t(full)]) full = l;
        if (c[size_t(l)] < c[size_t(empty)]) empty = l;
      }
      bool moved = false;
      for (size_t i = 0; i < notes.size() && !moved; ++i) {
        if (notes[i].lane != full) continue;
        auto trial = notes;
        trial[i].lane = empty;
        order(trial);
        if (count(trial) < before) notes = std::move(trial), moved = true;
      }
      if (!moved) return;  // the checker will say what is left
      continue;
    }
    const int lane = notes[blamed].lane;
    targets = lane == 7 ? std::vector<int>{}
                        : (lane >= 5 ? std::vector<int>{5, 6} : std::vector<int>{1, 2, 3, 4});
    bool moved = false;
    for (int t : targets) {
      if (t == lane) continue;
      auto trial = notes;
      trial[blamed].lane = t;
      order(trial);
      if (count(trial) < before) {
        notes = std::move(trial);
        moved = true;
        break;
      }
    }
    if (!moved) notes.erase(notes.begin() + long(blamed));
  }
}

}  // namespace

Chart makeChart(const Song& song, int level) {
  const TempoMap& map = song.map;
  LevelRules rules = rulesFor(level);
  Chart chart;
  chart.map = &map;
  chart.level = level;

  // The gate opens over the bar before the song's gate climax and closes over its last bar.
  const Section* gateSec = song.gateSection.empty() ? nullptr : song.find(song.gateSection);
  const bool useGate = gateSec && level >= 3 && gateSec->firstBar > 0;
  int gateOpen = 0, gateClose = 0;
  if (useGate) {
    const Bar& before = map.bars[size_t(gateSec->firstBar - 1)];
    const Bar& first = map.bars[size_t(gateSec->firstBar)];
    const Bar& last = map.bars[size_t(gateSec->firstBar + gateSec->bars - 1)];
    chart.gates.push_back({before.firstStep, first.firstStep});
    chart.gates.push_back({last.firstStep, last.firstStep + last.steps});
    gateOpen = first.firstStep;
    gateClose = last.firstStep;
  }

  // Lead pitch range per section decides which lane a melody note goes to.
  Placer placer{song, map, rules, {}, {}};
  Rng rng(song.recipe.seed * 31 + uint64_t(level));
  for (const Section& sec : song.sections) {
    const int s0 = map.bars[size_t(sec.firstBar)].firstStep;
    const Bar& lastBar = map.bars[size_t(sec.firstBar + sec.bars - 1)];
    const int s1 = lastBar.firstStep + lastBar.steps;
    int lo = 200, hi = -1;
    for (const auto& e : song.events)
      if (e.inst == Inst::Lead && e.step >= s0 && e.step < s1)
        lo = std::min(lo, e.pitch), hi = std::max(hi, e.pitch);

    std::vector<Candidate> cands;
    int streamFlip = 0;
    for (const auto& e : song.events) {
      if (e.step < s0 || e.step >= s1) continue;
      const Bar& bar = map.bars[size_t(map.barOfStep(e.step))];
      const int pos = e.step - bar.firstStep;
      const bool onGrid = pos % rules.grid == 0, onLead = pos % rules.leadGrid == 0;
      const bool beat = pos % 4 == 0, down = pos == 0;
      const int barParity = map.barOfStep(e.step) % 2;
      double jitter = rng.uniform() * 0.5;
      Candidate c{e.step, 0, 0, {}};
      switch (e.inst) {
        case Inst::Kick:
          if (!onGrid || e.vel < 0.6f) continue;
          c.priority = 6 + (down ? 3 : 0) + (beat ? 1 : 0);
          c.lanes = barParity ? std::vector<int>{4, 1, 3, 2} : std::vector<int>{1, 4, 2, 3};
          break;
        case Inst::Snare:
        case Inst::Clap:
          if (!onGrid || (e.vel < 0.5f && level < 8)) continue;
          if (sec.kind == SectionKind::Build) {
            c.priority = 6.5 + e.vel;
            c.lanes = (streamFlip++ % 2) ? std::vector<int>{6, 5} : std::vector<int>{5, 6};
          } else {
            c.priority = 7 + (beat ? 1 : 0);
            c.lanes = (pos / 4) % 2 ? std::vector<int>{3, 2, 4, 1} : std::vector<int>{2, 3, 1, 4};
          }
          break;
        case Inst::Tom:
          if (!onGrid || level < 4) continue;
          c.priority = 5.5;
          c.lanes = rotate({4, 3, 2, 1}, (pos - 8) / 2);
          break;
        case Inst::Crash:
          if (level < 4) continue;
          c.priority = 6.5;
          c.lanes = {5, 6};
          break;
        case Inst::Lead: {
          if (!onLead) continue;
          int idx = hi > lo ? std::clamp((e.pitch - lo) * 4 / (hi - lo + 1), 0, 3) : 1;
          static const int order[4][4] = {{1, 2, 3, 4}, {2, 1, 3, 4}, {3, 4, 2, 1}, {4, 3, 2, 1}};
          c.lanes.assign(order[idx], order[idx] + 4);
          if (sec.kind == SectionKind::Verse || sec.kind == SectionKind::Break) {
            // Call and response: each two-bar phrase goes to one hand, the contour inside it.
            const bool right = ((map.barOfStep(e.step) - sec.firstBar) / 2) % 2 == 1;
            const bool high = hi > lo && (e.pitch - lo) * 2 >= (hi - lo + 1);
            c.lanes = right ? (high ? std::vector<int>{4, 3, 2, 1} : std::vector<int>{3, 4, 2, 1})
                            : (high ? std::vector<int>{2, 1, 3, 4} : std::vector<int>{1, 2, 3, 4});
          }
          c.priority = 8 + (beat ? 1 : 0);
          if (e.len >= (level <= 2 ? 8 : 6)) {
            c.len = e.len;
            c.priority = 9.5;
          }
          break;
        }
        case Inst::Stab:
          if (!onGrid || level < 4) continue;
          if (!cands.empty() && cands.back().step == e.step && cands.back().priority == 5.0)
            continue;
          c.priority = 5;
          c.lanes = {2, 3, 1, 4};
          break;
        case Inst::Pad:
          // The last chord of the piece rings out: a long note to end on.
          if (sec.kind != SectionKind::Outro ||
              e.step != map.bars[size_t(sec.firstBar + sec.bars - 1)].firstStep)
            continue;
          if (!cands.empty() && cands.back().step == e.step && cands.back().len > 0) continue;
          c.priority = 12;
          c.len = e.len;
          c.lanes = {2, 3};
          break;
        case Inst::Bass:
          if (sec.kind == SectionKind::Break && e.len >= 8 && onGrid && level >= 3) {
            c.priority = 8.5;
            c.len = e.len;
            c.lanes =
                (map.barOfStep(e.step) / 2) % 2 ? std::vector<int>{4, 1} : std::vector<int>{1, 4};
            break;
          }
          if (!onGrid || level < 6) continue;
          c.priority = 3;
          c.lanes = {1, 2, 4, 3};
          break;
        case Inst::Arp:
          if (!onLead || level < 5 || (level < 8 && pos % 2)) continue;
          c.priority = 4 + (beat ? 0.5 : 0);
          c.lanes = (pos / rules.leadGrid) % 2 ? std::vector<int>{6, 5} : std::vector<int>{5, 6};
          break;
        case Inst::Hat:
        case Inst::OpenHat:
          if (!onGrid || level < 5 || pos % 2) continue;
          c.priority = 2;
          c.lanes = (pos / 2) % 2 ? std::vector<int>{6, 5} : std::vector<int>{5, 6};
          break;
        case Inst::Gate:
          if (!useGate || e.step < gateOpen || e.step >= gateClose) continue;
          if (level < 6 && e.pitch != 60) continue;
          c.priority = 11.5;
          c.lanes = {7};
          c.gate = true;
          break;
        default:
          continue;
      }
      c.priority += jitter;
      cands.push_back(c);
    }
    double seconds = (map.msAt(s1) - map.msAt(s0)) / 1000.0;
    double target = seconds * rules.notesPerSecond * sectionWeight(sec.kind);
    std::stable_sort(cands.begin(), cands.end(), [](const Candidate& a, const Candidate& b) {
      return a.priority > b.priority;
    });
    double placed = 0;
    for (const auto& c : cands) {
      if (placed >= target && c.priority < 11) break;
      if (placer.place(c)) placed += c.len > 0 ? 1.5 : 1.0;
    }
  }
  chart.notes = std::move(placer.notes);
  repair(chart.notes, map, level);
  return chart;
}

}  // namespace musicgen
