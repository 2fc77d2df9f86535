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
  bool chord = false;  // may join notes already at its step
};

struct LevelRules {
  int grid;      // finest step spacing used, in sixteenths
  int leadGrid;  // the melody may go finer
  double notesPerSecond;
  double minGapMs;   // between two different note times
  double laneGapMs;  // between two notes on one lane
  int maxChord;
  bool holdsBlockAll;  // nothing else is played during a long note
};

LevelRules rulesFor(int level) {
  static const double density[11] = {0, 0.9, 1.2, 1.6, 2.1, 2.6, 3.2, 3.9, 4.7, 5.5, 6.4};
  static const double gap[11] = {0, 380, 300, 220, 180, 140, 120, 100, 80, 70, 60};
  LevelRules r;
  r.grid = level <= 2 ? 4 : (level <= 7 ? 2 : 1);
  r.leadGrid = level <= 3 ? 2 : 1;
  r.notesPerSecond = density[std::clamp(level, 1, 10)];
  r.minGapMs = gap[std::clamp(level, 1, 10)];
  r.laneGapMs = std::max(level < 8 ? 250.0 : 160.0, r.minGapMs * 2.2);
  r.maxChord = level <= 3 ? 1 : 2;  // two thumbs, never more
  r.holdsBlockAll = level <= 3;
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

  PlayNote played(const ChartNote& n) const {
    return {n.lane, ms(n.step), n.endStep < 0 ? ms(n.step) : ms(n.endStep)};
  }

  // The checker's thumb rule for one more note, over the notes it could clash with: those it
  // overlaps, and for a gate note among them, the notes that gate note overlaps.
  bool thumbsFree(const PlayNote& cand) const {
    const auto overlaps = [](const PlayNote& a, const PlayNote& b) {
      return a.start <= b.end + 0.5 && b.start <= a.end + 0.5;
    };
    std::vector<PlayNote> near{cand}, gates;
    for (const auto& o : notes) {
      PlayNote p = played(o);
      if (!overlaps(p, cand)) continue;
      if (thumbOf(cand.lane) >= 0 && thumbOf(p.lane) == thumbOf(cand.lane)) return false;
      near.push_back(p);
      if (p.lane == 7) gates.push_back(p);
    }
    if (cand.lane == 7) gates.push_back(cand);
    for (const auto& g : gates)
      for (const auto& o : notes) {
        PlayNote p = played(o);
        if (overlaps(p, g) && !overlaps(p, cand)) near.push_back(p);
      }
    std::sort(near.begin(), near.end(), [](const PlayNote& x, const PlayNote& y) {
      return x.start != y.start ? x.start < y.start : x.lane < y.lane;
    });
    return thumbViolations(near).empty();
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
      // A long note may run under taps on the other hand; the hands check decides that.
      if (t > from - rules.minGapMs && t < from + rules.minGapMs) return false;
    }
    if (rules.holdsBlockAll && inHold(from, to, -1)) return false;
    if (rules.holdsBlockAll && isHold) {
      for (const auto& [s, c] : countAt)
        if (ms(s) >= from - rules.minGapMs && ms(s) <= to + rules.minGapMs) return false;
    }
    return true;
  }

  bool onlyGateAt(int step) const {
    return std::all_of(notes.begin(), notes.end(),
                       [&](const ChartNote& n) { return n.step != step || n.lane == 7; });
  }

  bool place(const Candidate& c) {
    const bool hold = c.len > 0;
    const double from = ms(c.step), to = hold ? ms(c.step + c.len) : from;
    int here = countAt.count(c.step) ? countAt[c.step] : 0;
    int maxHere = rules.maxChord;
    if (maxHere > 1 && c.step % 4 != 0 && rules.grid > 1) maxHere = 1;
    if (here >= maxHere) return false;
    if (here > 0 && !c.chord && !c.gate && !onlyGateAt(c.step)) return false;
    if (here > 0 && hold) return false;
    if (!timeFree(c.step, from, to, hold)) return false;
    for (int lane : balanced(c.lanes)) {
      if (!laneFree(lane, from, to) || !thumbsFree({lane, from, to})) continue;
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
      // No lane change helps: drop notes from the full lane until the share evens out.
      for (size_t i = notes.size(); i-- > 0 && !moved;) {
        if (notes[i].lane != full) continue;
        auto trial = notes;
        trial.erase(trial.begin() + long(i));
        if (count(trial) <= before) notes = std::move(trial), moved = true;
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

// What a four-bar stretch of a section follows: the voice the player's hands lead with, the one
// that fills in around it, and how the lanes read the melody.
enum class Focus { Melody, Groove, Bass, Answer, Stabs, Arp };

struct Plan {
  Focus lead, fill;
  int contour;  // 0: a rising tune walks right, 1: it walks left, 2: high notes to the right hand
  int hand;     // answers: which hand opens
  int kit;      // which lane pairs the kick and the snare take
};

// What a section has to offer, so a plan never leads with a voice that is silent there.
struct Voices {
  int lead = 0, drums = 0, bass = 0, stab = 0, arp = 0;
  bool has(Focus f) const {
    switch (f) {
      case Focus::Melody:
      case Focus::Answer:
        return lead >= 4;
      case Focus::Groove:
        return drums >= 4;
      case Focus::Bass:
        return bass >= 4;
      case Focus::Stabs:
        return stab >= 4;
      case Focus::Arp:
        return arp >= 8;
    }
    return false;
  }
};

std::vector<Focus> choicesFor(SectionKind k) {
  using F = Focus;
  switch (k) {
    case SectionKind::Intro:
      return {F::Bass, F::Melody, F::Groove, F::Arp};
    case SectionKind::Verse:
      return {F::Melody, F::Answer, F::Bass, F::Groove, F::Melody};
    case SectionKind::Build:
      return {F::Groove, F::Arp, F::Stabs, F::Bass};
    case SectionKind::Climax:
      return {F::Melody, F::Answer, F::Stabs, F::Arp, F::Groove, F::Melody};
    case SectionKind::Break:
      return {F::Melody, F::Bass, F::Answer, F::Arp};
    case SectionKind::Outro:
      return {F::Groove, F::Melody, F::Bass};
  }
  return {F::Melody};
}

bool isDrum(Inst i) {
  return i == Inst::Kick || i == Inst::Snare || i == Inst::Clap || i == Inst::Tom;
}

bool follows(Focus f, Inst i) {
  switch (f) {
    case Focus::Melody:
    case Focus::Answer:
      return i == Inst::Lead;
    case Focus::Groove:
      return isDrum(i) || i == Inst::Hat || i == Inst::OpenHat;
    case Focus::Bass:
      return i == Inst::Bass;
    case Focus::Stabs:
      return i == Inst::Stab;
    case Focus::Arp:
      return i == Inst::Arp;
  }
  return false;
}

// A lane of 1..4 that bounces off the edges rather than sticking to them.
int bounce(int lane) {
  while (lane < 1 || lane > 4) lane = lane < 1 ? 2 - lane : 8 - lane;
  return lane;
}

// The lane first, then its neighbours outward.
std::vector<int> around(int lane) {
  std::vector<int> out{lane};
  for (int d = 1; d < 4; ++d)
    for (int l : {lane - d, lane + d})
      if (l >= 1 && l <= 4) out.push_back(l);
  return out;
}

std::vector<int> handLanes(int hand, int inner) {
  // inner 1: the lane by the middle first
  if (hand == 0) return inner ? std::vector<int>{2, 1, 5} : std::vector<int>{1, 2, 5};
  return inner ? std::vector<int>{3, 4, 6} : std::vector<int>{4, 3, 6};
}

// Drum fills: the bars where toms, or a run of quick snares, close a phrase outside a build.
std::vector<bool> fillBars(const Song& song) {
  const TempoMap& map = song.map;
  std::vector<int> quick(map.bars.size(), 0);
  std::vector<bool> fill(map.bars.size(), false);
  for (const auto& e : song.events) {
    if (e.step >= map.totalSteps()) continue;
    const int bar = map.barOfStep(e.step);
    if (e.inst == Inst::Tom) fill[size_t(bar)] = true;
    if (e.inst == Inst::Snare && e.len == 1 && e.step - map.bars[size_t(bar)].firstStep >= 10)
      ++quick[size_t(bar)];
  }
  for (const auto& sec : song.sections)
    for (int b = sec.firstBar; b < sec.firstBar + sec.bars; ++b)
      if (sec.kind != SectionKind::Build && quick[size_t(b)] >= 3) fill[size_t(b)] = true;
  return fill;
}

// Where the gate stretch sits inside the gate climax and which of the music's sounds it plays
// besides the gate's own shimmer. Both come from the track, so no two stretches need match.
struct GatePlan {
  int firstBar = 0, lastBar = 0;  // the bars the gate is open over (inclusive)
  int voice =
      0;  // 0 shimmer only, 1 + the crash and kick downbeats, 2 + held lead notes, 3 + snare
};

GatePlan planGate(const Song& song, const Section& sec) {
  GatePlan g;
  const int b = sec.bars;
  std::vector<std::pair<int, int>> windows{{0, b - 1}};  // relative first and last bar
  if (b >= 12) windows.push_back({0, 7}), windows.push_back({b - 8, b - 1});
  if (b >= 16) windows.push_back({4, 11});
  if (b >= 8) windows.push_back({0, b / 2 - 1}), windows.push_back({b / 2, b - 1});
  const uint64_t seed = song.recipe.seed;
  auto [from, to] = windows[size_t((seed / 7) % windows.size())];
  from = std::max(from, sec.firstBar == 0 ? 1 : 0);
  g.firstBar = sec.firstBar + from;
  g.lastBar = sec.firstBar + std::max(to, from + 3);
  g.lastBar = std::min(g.lastBar, sec.firstBar + b - 1);
  g.voice = int((seed / 11) % 4);
  return g;
}

Chart chartAt(const Song& song, int level, double notesPerSecond) {
  const TempoMap& map = song.map;
  LevelRules rules = rulesFor(level);
  rules.notesPerSecond = notesPerSecond;
  Chart chart;
  chart.map = &map;
  chart.level = level;

  // The gate opens over the bar before its stretch and closes over the stretch's last bar.
  const Section* gateSec = song.gateSection.empty() ? nullptr : song.find(song.gateSection);
  const bool useGate = gateSec && level >= 3 && gateSec->bars >= 4;
  int gateOpen = 0, gateClose = 0;
  GatePlan gp;
  if (useGate) {
    gp = planGate(song, *gateSec);
    const Bar& before = map.bars[size_t(gp.firstBar - 1)];
    const Bar& first = map.bars[size_t(gp.firstBar)];
    const Bar& last = map.bars[size_t(gp.lastBar)];
    chart.gates.push_back({before.firstStep, first.firstStep});
    chart.gates.push_back({last.firstStep, last.firstStep + last.steps});
    gateOpen = first.firstStep;
    gateClose = last.firstStep;
  }

  const std::vector<bool> fills = fillBars(song);
  Placer placer{song, map, rules, {}, {}};
  Rng rng(song.recipe.seed * 31 + uint64_t(level));
  std::map<SectionKind, int> seen;  // sections of each kind so far: a repeat gets a new plan
  const uint64_t seed = song.recipe.seed;
  for (size_t si = 0; si < song.sections.size(); ++si) {
    const Section& sec = song.sections[si];
    const int s0 = map.bars[size_t(sec.firstBar)].firstStep;
    const Bar& lastBar = map.bars[size_t(sec.firstBar + sec.bars - 1)];
    const int s1 = lastBar.firstStep + lastBar.steps;
    int lo = 200, hi = -1;
    Voices voices;
    for (const auto& e : song.events) {
      if (e.step < s0 || e.step >= s1) continue;
      if (e.inst == Inst::Lead) lo = std::min(lo, e.pitch), hi = std::max(hi, e.pitch);
      voices.lead += e.inst == Inst::Lead;
      voices.drums += isDrum(e.inst);
      voices.bass += e.inst == Inst::Bass;
      voices.stab += e.inst == Inst::Stab;
      voices.arp += e.inst == Inst::Arp;
    }
    const int occurrence = seen[sec.kind]++;

    // One plan per four bars, turned by the track's seed and by how often the kind came before.
    auto planAt = [&](int phrase) {
      std::vector<Focus> pool;
      for (Focus f : choicesFor(sec.kind))
        if (voices.has(f)) pool.push_back(f);
      if (pool.empty()) pool.push_back(voices.has(Focus::Groove) ? Focus::Groove : Focus::Melody);
      const size_t n = pool.size();
      const size_t at = size_t(seed % 97 + uint64_t(occurrence) * 2 + uint64_t(phrase)) % n;
      Plan p{pool[at], pool[(at + 1 + size_t(seed / 5) % std::max<size_t>(1, n - 1)) % n],
             int((seed / 3 + uint64_t(occurrence) + si) % 3), int((seed + uint64_t(phrase)) % 2),
             int((seed / 13 + si) % 3)};
      if (p.fill == p.lead) p.fill = Focus::Groove;
      return p;
    };

    // Figures of three-and-three-and-two and their relatives, one per track, another for a
    // section that comes back.
    static const uint16_t kCells[12] = {0b0100100101001001, 0b0001010001001001, 0b0001010010001001,
                                        0b0010010100100101, 0b0101001001001001, 0b0100010010010001,
                                        0b0100100101000101, 0b0100100100100001, 0b1001000100101001,
                                        0b0100010101000001, 0b0010010010010101, 0b0010100100001001};
    const uint16_t cell = kCells[(seed / 19 + uint64_t(occurrence) * 5 + si) % 12];
    std::vector<Candidate> cands;
    int prevPitch = -1, prevLane = 2 + int(seed % 2);
    int stabStep = -1, stabCount = 0;
    int streamFlip = 0, rollIndex = 0, fillIndex = 0, lastFillBar = -1;
    const int rollKind = int((seed + uint64_t(occurrence) + si) % 3);
    static const int kTrills[6][2] = {{2, 3}, {1, 4}, {5, 6}, {3, 2}, {1, 3}, {4, 2}};
    const int* trill = kTrills[(seed / 17 + si) % 6];
    for (size_t ei = 0; ei < song.events.size(); ++ei) {
      const Event& e = song.events[ei];
      if (e.step < s0 || e.step >= s1) continue;
      const int barIdx = map.barOfStep(e.step);
      const Bar& bar = map.bars[size_t(barIdx)];
      const int pos = e.step - bar.firstStep, inSec = barIdx - sec.firstBar;
      const bool onGrid = pos % rules.grid == 0, onLead = pos % rules.leadGrid == 0;
      const bool beat = pos % 4 == 0, down = pos == 0;
      const Plan plan = planAt(inSec / 4);
      const bool primary = follows(plan.lead, e.inst), second = follows(plan.fill, e.inst);
      // Answers: the calling hand changes with every bar.
      const bool answering = plan.lead == Focus::Answer || plan.fill == Focus::Answer;
      const int barHand = (inSec + plan.hand) % 2;
      double role = primary ? 3.0 : (second ? 1.5 : 0.0);
      bool callHalf = true;
      if (answering) {
        // Half a bar of the tune, half a bar of the answering voice; which half calls turns with
        // the bar.
        const Focus other = plan.lead == Focus::Answer ? plan.fill : plan.lead;
        const Focus answer =
            other == Focus::Melody || other == Focus::Answer ? Focus::Groove : other;
        callHalf = (pos * 2 < bar.steps) == (barHand == 0);
        if (e.inst == Inst::Lead)
          role = callHalf ? 3.0 : -1.0;
        else if (follows(answer, e.inst))
          role = callHalf ? -1.0 : 2.5;
      }
      // The running voices (arpeggio, hats, bass) are picked out in the track's own figure, so the
      // bars between the tune's phrases say which track this is.
      const bool cellHit = bar.steps == 16 && ((cell >> pos) & 1u);
      const double cellBonus = cellHit ? (rules.grid == 1 ? 5.0 : 3.0) : -0.5;
      Candidate c{e.step, 0, 0, {}};
      // Two notes at once only where the music leans on the moment.
      c.chord = down && (inSec % 2 == 0 || sec.kind == SectionKind::Climax);
      switch (e.inst) {
        case Inst::Kick:
        case Inst::Snare:
        case Inst::Clap:
        case Inst::Tom: {
          const bool snare = e.inst != Inst::Kick;
          if (!onGrid) continue;
          if (fills[size_t(barIdx)] && level >= 4 && pos >= 8 && e.inst != Inst::Kick) {
            // A fill: the drums lead a trill between two lanes of opposite hands.
            if (barIdx != lastFillBar) fillIndex = 0, lastFillBar = barIdx;
            c.priority = 9.5;
            const int l = trill[fillIndex++ % 2];
            c.lanes = {l, trill[fillIndex % 2]};
            break;
          }
          if (sec.kind == SectionKind::Build && snare) {
            // The roll before the drop: along the streams, up the lanes, or a trill.
            c.priority = 6.5 + e.vel + role * 0.5;
            const int k = rollIndex++;
            if (rollKind == 0)
              c.lanes = (k % 2) ? std::vector<int>{6, 5} : std::vector<int>{5, 6};
            else if (rollKind == 1)
              c.lanes = around(1 + k % 4);
            else
              c.lanes = {trill[k % 2], trill[(k + 1) % 2]};
            break;
          }
          if (e.vel < (snare ? 0.5f : 0.6f) && !(primary && level >= 7) && !(snare && level >= 8))
            continue;
          c.priority = (snare ? 5.5 + (beat ? 1 : 0) : 5 + (down ? 3 : 0) + (beat ? 1 : 0)) + role;
          if (answering) {
            // The drums answer on the hand the melody leaves free.
            c.lanes = handLanes(1 - barHand, snare);
            c.priority += 1;
          } else {
            static const int kKits[3][2][2] = {
                {{1, 2}, {3, 4}}, {{1, 4}, {2, 3}}, {{4, 3}, {2, 1}}};
            const int* pair = kKits[plan.kit][snare ? 1 : 0];
            const int flip = (pos / 4 + barIdx) % 2;
            c.lanes = around(pair[flip]);
            std::stable_partition(c.lanes.begin(), c.lanes.end(),
                                  [&](int l) { return l == pair[0] || l == pair[1]; });
          }
          break;
        }
        case Inst::Crash:
          if (level < 4) continue;
          c.priority = 6.5;
          c.chord = true;
          c.lanes = (barIdx / 8) % 2 ? std::vector<int>{6, 5} : std::vector<int>{5, 6};
          break;
        case Inst::Lead: {
          if (!onLead) continue;
          const int move = prevPitch < 0 ? 0 : e.pitch - prevPitch;
          const int mid = (lo + hi) / 2;
          prevPitch = e.pitch;
          int lane;
          if (plan.contour == 2 && !answering) {
            // The register picks the hand, the step inside it the lane.
            const bool high = e.pitch > mid;
            lane = high ? (move >= 0 ? 4 : 3) : (move >= 0 ? 2 : 1);
          } else {
            int by = move == 0 ? 0 : (std::abs(move) >= 5 ? 2 : 1) * (move > 0 ? 1 : -1);
            if (plan.contour == 1) by = -by;
            lane = bounce(prevLane + by);
          }
          prevLane = lane;
          c.lanes = around(lane);
          if (answering) {
            // The contour folded onto the calling hand's two lanes.
            const int own = (lane - 1) % 2 + (barHand == 0 ? 1 : 3);
            c.lanes = {own, own % 2 ? own + 1 : own - 1, barHand == 0 ? 5 : 6};
          }
          c.priority = 6 + role + (beat ? 0.5 : 0) + (down ? 0.5 : 0);
          // The tune's own rhythm: a pickup into the next bar and a note held over the beat stay.
          if (pos >= 12 && ei + 1 < song.events.size()) c.priority += 0.7;
          if (!beat && e.len >= 3) c.priority += 0.6;
          if (e.len >= (level <= 2 ? 8 : 6)) {
            c.len = e.len;
            c.priority = 10.6;
          }
          break;
        }
        case Inst::Stab: {
          if (!onGrid || level < 4) continue;
          if (e.step != stabStep) stabStep = e.step, stabCount = 0;
          const int same = stabCount++;
          // A chord when the stabs lead, one note otherwise.
          if (same >= (primary && level >= 5 ? 2 : 1)) continue;
          c.priority = 4 + role + (down ? 1 : 0);
          c.chord = primary;
          c.lanes = same == 0 ? std::vector<int>{2, 1} : std::vector<int>{3, 4};
          if ((pos / 2 + barIdx) % 2)
            c.lanes = same == 0 ? std::vector<int>{1, 2} : std::vector<int>{4, 3};
          break;
        }
        case Inst::Pad:
          // The last chord of the piece rings out: a long note to end on.
          if (sec.kind != SectionKind::Outro ||
              e.step != map.bars[size_t(sec.firstBar + sec.bars - 1)].firstStep)
            continue;
          if (!cands.empty() && cands.back().step == e.step && cands.back().len > 0) continue;
          c.priority = 12;
          c.chord = true;
          c.len = e.len;
          c.lanes = {2, 3};
          break;
        case Inst::Bass: {
          if (!(cellHit ? onLead : onGrid) || (level < 6 && !primary && !second && !cellHit))
            continue;
          const bool low = e.pitch <= lo - 12 || (e.pitch % 12) == (song.recipe.root % 12);
          c.priority = 3 + role + (beat ? 0.5 : 0) + cellBonus;
          c.lanes = low ? std::vector<int>{1, 2, 4, 3} : std::vector<int>{4, 3, 1, 2};
          if (answering) c.lanes = handLanes(1 - barHand, 0);
          if ((sec.kind == SectionKind::Break || primary) && e.len >= 8 && level >= 3) {
            c.priority = 8.5;
            c.len = e.len;
          }
          break;
        }
        case Inst::Arp: {
          if (!onLead || level < 4 || (level < 8 && pos % 2 && !cellHit)) continue;
          c.priority = 3.5 + role + (beat ? 0.5 : 0) + cellBonus;
          if (primary && level >= 5) {
            // Stairs: the arpeggio's tones climb the lanes as they climb in pitch.
            static const int kStair[4] = {1, 2, 3, 4};
            c.lanes = around(kStair[(e.pitch + (plan.contour == 1 ? 2 : 0)) % 4]);
          } else {
            c.lanes = (pos / rules.leadGrid) % 2 ? std::vector<int>{6, 5} : std::vector<int>{5, 6};
          }
          if (answering) c.lanes = handLanes(callHalf ? barHand : 1 - barHand, pos % 2);
          break;
        }
        case Inst::Hat:
        case Inst::OpenHat:
          if (!(cellHit ? onLead : onGrid) || level < 5 || (pos % 2 && !cellHit)) continue;
          c.priority = 2 + role * 0.5 + cellBonus;
          c.lanes = (streamFlip++ % 2) ? std::vector<int>{6, 5} : std::vector<int>{5, 6};
          if (answering) c.lanes = handLanes(callHalf ? barHand : 1 - barHand, 0);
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
      // Inside the gate stretch, the track's chosen sound goes to the gate lane too.
      if (useGate && level >= 6 && e.step >= gateOpen && e.step < gateClose && !c.gate) {
        const bool voiced =
            (gp.voice == 1 && (e.inst == Inst::Crash || (e.inst == Inst::Kick && down))) ||
            (gp.voice == 2 && e.inst == Inst::Lead && e.len >= 4) ||
            (gp.voice == 3 && (e.inst == Inst::Snare || e.inst == Inst::Clap) && beat);
        if (voiced) {
          Candidate g = c;
          g.lanes = {7};
          g.gate = true;
          g.priority = 11;
          g.len = gp.voice == 2 && e.len >= 6 ? e.len : 0;
          cands.push_back(g);
        }
      }
      // What no plan asked for fills in along the track's figure too.
      if (!primary && !second && c.priority < 11 && (isDrum(e.inst) || e.inst == Inst::Lead))
        c.priority += cellHit ? 1.5 : 0.0;
      c.priority += rng.uniform() * 0.3;
      cands.push_back(c);
    }
    std::stable_sort(cands.begin(), cands.end(), [](const Candidate& a, const Candidate& b) {
      return a.priority > b.priority;
    });
    // The density is shared out four bars at a time, so a quiet start still gets its notes and a
    // busy end cannot take them all; what a block leaves unused passes to the next.
    double carry = 0;
    // The track opens with room to settle in: two bars without notes, and below level 6 the
    // whole first half of the intro.
    const int quietUntil =
        si > 0 ? sec.firstBar : (level < 6 && sec.kind == SectionKind::Intro ? sec.bars / 2 : 2);
    for (int b0 = sec.firstBar; b0 < sec.firstBar + sec.bars; b0 += 4) {
      const int b1 = std::min(b0 + 4, sec.firstBar + sec.bars);
      const int from = map.bars[size_t(b0)].firstStep;
      const int to = map.bars[size_t(b1 - 1)].firstStep + map.bars[size_t(b1 - 1)].steps;
      const double seconds = (map.msAt(to) - map.msAt(from)) / 1000.0;
      const double target = seconds * rules.notesPerSecond * sectionWeight(sec.kind) + carry;
      double placed = 0;
      for (const auto& c : cands) {
        if (c.step < from || c.step >= to) continue;
        if (map.barOfStep(c.step) < quietUntil && c.priority < 11) continue;
        if (placed >= target && c.priority < 11) break;
        if (placer.place(c)) placed += c.len > 0 ? 1.5 : 1.0;
      }
      carry = std::max(0.0, target - placed);
    }
  }
  chart.notes = std::move(placer.notes);
  repair(chart.notes, map, level);
  return chart;
}

}  // namespace

// The level is read from density, rhythm and crossing together (difficultyOf): a track whose
// tune keeps changing its rhythm, or sends the thumbs across their lanes, reaches its level with
// fewer notes than a steady one. The density is tuned until the chart's score meets the level's.
Chart makeChart(const Song& song, int level) {
  static const double target[11] = {0, 1.9, 2.4, 3.2, 4.2, 5.2, 6.2, 7.5, 9.2, 10.8, 12.4};
  const double want = target[std::clamp(level, 1, 10)];
  double nps = rulesFor(level).notesPerSecond;
  Chart best;
  double bestMiss = 1e9;
  for (int round = 0; round < 6; ++round) {
    Chart c = chartAt(song, level, nps);
    std::vector<PlayNote> played = asPlayed(c.notes, song.map);
    std::sort(played.begin(), played.end(),
              [](const PlayNote& a, const PlayNote& b) { return a.start < b.start; });
    const double score = difficultyOf(played).score;
    const double miss = std::fabs(score - want);
    if (miss < bestMiss) bestMiss = miss, best = std::move(c);
    if (miss < 0.008 * want || score <= 0) break;
    nps *= want / score;
  }
  return best;
}

}  // namespace musicgen
