#include "song.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "rng.h"
#include "voicing.h"

namespace musicgen {
namespace {

const std::map<std::string, std::vector<int>> kScales = {
    {"major", {0, 2, 4, 5, 7, 9, 11}},  {"minor", {0, 2, 3, 5, 7, 8, 10}},
    {"dorian", {0, 2, 3, 5, 7, 9, 10}}, {"mixolydian", {0, 2, 4, 5, 7, 9, 10}},
    {"lydian", {0, 2, 4, 6, 7, 9, 11}},
};

// Chord loops: roots as scale degrees, each held for a number of half bars. Every track takes its
// own (the recipe's "progression"), and the loops change chord at their own pace: some on the
// half bar, some once a bar, some hold one chord over two bars or longer.
struct ChordSpan {
  int degree, halves;
};
const std::vector<std::vector<ChordSpan>> kProgressions = {
    {{0, 4}, {5, 2}, {3, 2}},
    {{0, 2}, {4, 1}, {5, 1}, {3, 4}},
    {{5, 2}, {6, 2}, {0, 4}},
    {{0, 1}, {6, 1}, {5, 2}, {4, 2}, {3, 2}},
    {{0, 4}, {3, 4}, {4, 2}, {2, 2}, {5, 4}},
    {{3, 2}, {0, 2}, {4, 2}, {5, 1}, {6, 1}},
    {{0, 2}, {2, 2}, {3, 1}, {4, 1}, {0, 2}},
    {{0, 6}, {6, 2}},
    {{0, 2}, {3, 2}, {6, 2}, {2, 2}},
    {{5, 4}, {3, 2}, {4, 2}},
    {{0, 1}, {4, 1}, {5, 1}, {3, 1}, {0, 1}, {4, 1}, {3, 2}},
    {{0, 2}, {1, 2}, {2, 2}, {3, 2}},
    {{0, 3}, {6, 1}, {5, 3}, {4, 1}},
    {{3, 4}, {4, 4}, {0, 8}},
    {{0, 2}, {5, 2}, {1, 2}, {4, 2}},
    {{0, 4}, {1, 2}, {6, 2}},
    {{2, 2}, {5, 2}, {0, 2}, {3, 2}},
    {{0, 3}, {6, 1}, {3, 2}, {5, 2}},
    {{4, 2}, {3, 2}, {0, 4}},
    {{0, 1}, {2, 1}, {3, 2}, {5, 1}, {4, 1}, {3, 2}},
    {{0, 8}, {3, 4}, {4, 4}},
    {{5, 1}, {4, 1}, {3, 2}, {0, 4}},
    {{0, 2}, {4, 2}, {6, 2}, {3, 2}},
    {{1, 2}, {4, 2}, {0, 4}},
};

struct Note {
  int start, len;
};

SectionKind kindOf(const std::string& name) {
  if (name.rfind("intro", 0) == 0) return SectionKind::Intro;
  if (name.rfind("verse", 0) == 0 || name.rfind("bridge", 0) == 0) return SectionKind::Verse;
  if (name.rfind("build", 0) == 0) return SectionKind::Build;
  if (name.rfind("climax", 0) == 0) return SectionKind::Climax;
  if (name.rfind("break", 0) == 0) return SectionKind::Break;
  if (name.rfind("outro", 0) == 0) return SectionKind::Outro;
  throw std::runtime_error("unknown section " + name);
}

double barsSeconds(const std::vector<SectionPlan>& form, double bpm) {
  int bars = 0;
  for (const auto& s : form) bars += s.bars;
  return bars * 240.0 / bpm;
}

// Forms by style: house and trance build in long arcs, breakbeat trades verses and hooks, drum and
// bass drops early and long, half time takes a bridge. Two shapes per style, picked by the seed,
// then fitted to 92..145 s. Every form keeps the eight named sections recipes refer to.
std::vector<SectionPlan> formFor(const std::string& drums, double bpm, uint64_t seed) {
  using F = std::vector<SectionPlan>;
  std::vector<F> forms;
  if (drums == "four") {
    forms = {F{{"intro", 8},
               {"verse", 16},
               {"build", 8},
               {"climax", 16},
               {"break", 8},
               {"build2", 4},
               {"climax2", 16},
               {"outro", 8}},
             F{{"intro", 8},
               {"verse", 8},
               {"build", 4},
               {"climax", 8},
               {"bridge", 8},
               {"break", 8},
               {"build2", 8},
               {"climax2", 16},
               {"climax3", 8},
               {"outro", 4}}};
  } else if (drums == "break") {
    forms = {F{{"intro", 4},
               {"verse", 16},
               {"build", 4},
               {"climax", 8},
               {"verse2", 8},
               {"break", 8},
               {"build2", 4},
               {"climax2", 16},
               {"outro", 4}},
             F{{"intro", 8},
               {"verse", 16},
               {"build", 4},
               {"climax", 16},
               {"bridge", 8},
               {"break", 8},
               {"build2", 4},
               {"climax2", 8},
               {"climax3", 8},
               {"outro", 4}}};
  } else if (drums == "dnb") {
    forms = {F{{"intro", 8},
               {"verse", 8},
               {"build", 4},
               {"climax", 16},
               {"break", 16},
               {"build2", 4},
               {"climax2", 16},
               {"climax3", 8},
               {"outro", 8}},
             F{{"intro", 16},
               {"verse", 8},
               {"build", 8},
               {"climax", 16},
               {"break", 8},
               {"build2", 8},
               {"climax2", 16},
               {"outro", 8}}};
  } else {
    forms = {F{{"intro", 4},
               {"verse", 8},
               {"verse2", 8},
               {"build", 4},
               {"climax", 8},
               {"break", 8},
               {"bridge", 8},
               {"build2", 4},
               {"climax2", 16},
               {"outro", 8}},
             F{{"intro", 8},
               {"verse", 16},
               {"build", 4},
               {"climax", 8},
               {"break", 8},
               {"build2", 4},
               {"climax2", 8},
               {"climax3", 8},
               {"outro", 4}}};
  }
  F form = forms[size_t(seed % forms.size())];
  // Too long: shorten the longest optional stretches; too short: lengthen the last climax.
  for (int guard = 0; barsSeconds(form, bpm) > 145.0 && guard < 8; ++guard) {
    auto longest = std::max_element(form.begin(), form.end(), [](auto& a, auto& b) {
      bool ka = a.name != "verse" && a.name != "break", kb = b.name != "verse" && b.name != "break";
      return (ka ? a.bars : 0) < (kb ? b.bars : 0);
    });
    longest->bars = std::max(4, longest->bars / 2);
  }
  for (int guard = 0; barsSeconds(form, bpm) < 92.0 && guard < 8; ++guard)
    for (auto& sec : form)
      if (sec.name == "climax2") sec.bars += 8;
  return form;
}

// The melody and harmony helpers share one key.
struct Key {
  int root;
  std::vector<int> scale;
  int midi(int degree) const {
    int oct = int(std::floor(degree / 7.0));
    int d = degree - oct * 7;
    return root + 12 * oct + scale[d];
  }
};

// Figures of threes and twos over a bar, one bit a sixteenth: a track's own accents.
const std::vector<uint16_t> kGrooveCells = {
    0b0100100101001001, 0b0001010001001001, 0b0010010010010101, 0b0100010010010001,
    0b0100100100100001, 0b1001000100101001, 0b0100010101000001, 0b0010100100001001,
    0b0000100010100010, 0b0101000010001000, 0b0000001001001010, 0b1000001000100100,
    0b0010001000101000, 0b0100001000010010, 0b0001001001000101, 0b1000100000101001,
    0b0100000100100101, 0b0010100001010001, 0b0001000101001010, 0b1001001000010001,
    0b0000101001000101, 0b0101000100010010};

// What sets the styles apart in the drums: a kit (pitches of kick, snare and hats) and grooves.
struct Kit {
  int kick, snare, hat;  // semitones from the drums' natural pitch
};

Kit kitFor(const std::string& drums) {
  if (drums == "four") return {0, 2, 0};
  if (drums == "break") return {2, -1, -3};
  if (drums == "dnb") return {5, 6, 4};
  return {-3, -4, -2};
}

struct Composer {
  const TrackRecipe& recipe;
  Song& song;
  Rng rng;
  Key key;
  std::vector<ChordSpan> progression, bridgeProgression;
  const Section* current = nullptr;
  int shift = 0;  // semitones: the last climax of some styles lifts the key
  Kit kit;

  Composer(const TrackRecipe& s, Song& out)
      : recipe(s), song(out), rng(s.seed), key{s.root, kScales.at(s.mode)}, kit(kitFor(s.drums)) {
    progression = kProgressions.at(size_t(s.progression) % kProgressions.size());
    bridgeProgression = kProgressions.at(size_t(s.progression + 7) % kProgressions.size());
  }

  bool inBridge() const { return current && current->name.rfind("bridge", 0) == 0; }

  void add(Inst inst, int step, int len, int pitch, float vel) {
    const bool tuned = inst == Inst::Bass || inst == Inst::Pad || inst == Inst::Stab ||
                       inst == Inst::Arp || inst == Inst::Lead;
    song.events.push_back({inst, step, std::max(1, len), pitch + (tuned ? shift : 0), vel});
  }
  // How a section walks the loop: intros and outros at half speed (two bars for a one-bar
  // chord), breaks over a pedal for their first half, builds over a pedal throughout.
  int slowdown(const Section& sec) const {
    return sec.kind == SectionKind::Intro || sec.kind == SectionKind::Outro ||
                   (sec.kind == SectionKind::Break && sec.bars >= 8)
               ? 2
               : 1;
  }
  bool pedal(const Section& sec, int barInSec) const {
    return sec.kind == SectionKind::Build ||
           (sec.kind == SectionKind::Break && barInSec < sec.bars / 2);
  }
  const Section& sectionOfStep(int step) const {
    const int bar = song.map.barOfStep(step);
    for (const auto& sec : song.sections)
      if (bar >= sec.firstBar && bar < sec.firstBar + sec.bars) return sec;
    return song.sections.back();
  }
  // The chord root sounding at a step, as a scale degree.
  int chordRoot(int step) const {
    const Section& sec = sectionOfStep(step);
    const int bar = song.map.barOfStep(step);
    const Bar& b = song.map.bars[size_t(bar)];
    const int half = 2 * (bar - sec.firstBar) + (2 * (step - b.firstStep) >= b.steps ? 1 : 0);
    const auto& p = sec.name.rfind("bridge", 0) == 0 ? bridgeProgression : progression;
    int total = 0;
    for (const auto& c : p) total += c.halves;
    int at = (half / slowdown(sec)) % total;
    for (const auto& c : p) {
      if (at < c.halves) return c.degree;
      at -= c.halves;
    }
    return 0;
  }

  void drums(const Section& sec, int barInSec, const Bar& bar, int absBar) {
    const auto& st = recipe.drums;
    const int n = bar.steps, s0 = bar.firstStep;
    const bool last = barInSec == sec.bars - 1;
    const bool phraseEnd = (barInSec % 8) == 7;
    const bool second = sec.name != "climax";  // later climaxes vary the groove
    auto kickAt = [&](int s, float v) {
      if (s < n) add(Inst::Kick, s0 + s, 2, 60 + kit.kick, v);
    };
    auto snareAt = [&](int s, float v) {
      if (s < n) add(st == "four" ? Inst::Clap : Inst::Snare, s0 + s, 2, 60 + kit.snare, v);
    };
    auto hatAt = [&](int s, float v, bool open = false) {
      if (s < n) add(open ? Inst::OpenHat : Inst::Hat, s0 + s, 1, 60 + kit.hat, v);
    };
    // Each track's own groove inside its style: where the extra kicks and the ghost notes fall,
    // how the hats run, and a figure of its own on the toms and claps in the climaxes.
    const int g = recipe.groove;
    const int kickVar = g % 5, hatKind = (g + g / 5) % 4;
    const uint16_t cell = kGrooveCells[size_t(g * 3 + 1) % kGrooveCells.size()];
    auto hats = [&](bool full, float loud, float soft) {
      switch (hatKind) {
        case 0:  // eighths, the off-beat ones loud
          for (int s = 0; s < 16; s += 2) hatAt(s, s % 4 ? loud : soft, full && s == 14);
          break;
        case 1:  // sixteenths, accented off the beat
          for (int s = 0; s < 16; ++s) hatAt(s, s % 4 == 2 ? loud : soft * 0.7f);
          break;
        case 2:  // the off-beat only, open
          for (int s = 2; s < 16; s += 4) hatAt(s, loud, full);
          break;
        default:  // in threes across the bar
          for (int s = 0; s < 16; s += 2) hatAt(s, (s % 6 == 0) ? loud : soft, false);
          for (int s = 3; s < 16; s += 6) hatAt(s, soft * 0.8f);
      }
    };
    auto figure = [&](bool full) {
      if (!full) return;
      for (int s = 0; s < 16; ++s)
        if ((cell >> s) & 1u) {
          if (s % 4 == 2)
            kickAt(s, 0.8f);
          else
            add(s % 4 == 0 ? Inst::Tom : Inst::Clap, s0 + s, 2, 60 + kit.snare + (s % 3), 0.9f);
        }
    };
    auto groove = [&](bool full) {
      if (st == "four") {
        // Four on the floor: the kick leads, the clap sits back.
        static const float kAccent[4][4] = {
            {1, 1, 1, 1}, {1, 0.7f, 0.9f, 0.7f}, {1, 0.8f, 1, 0.6f}, {0.9f, 1, 0.75f, 1}};
        for (int s = 0; s < 16; s += 4) kickAt(s, kAccent[g % 4][s / 4]);
        static const int kExtra[5] = {-1, 14, 7, 3, 10};
        if (kExtra[kickVar] >= 0 && (full || absBar % 2)) kickAt(kExtra[kickVar], 0.6f);
        static const int kClaps[4][2] = {{4, 12}, {12, 12}, {4, 14}, {6, 12}};
        snareAt(kClaps[(g / 2) % 4][0], 0.45f);
        snareAt(kClaps[(g / 2) % 4][1], 0.45f);
        hats(full, full ? 1.0f : 0.7f, second ? 0.45f : 0.3f);
      } else if (st == "break") {
        // A breakbeat: syncopated kicks, ghost snares, swung eighths; six breaks, one a track.
        static const int kBreaks[6][5] = {{0, 10, -1, 4, 12}, {0, 2, 10, 4, 12}, {0, 6, 11, 4, 14},
                                          {0, 3, 9, 4, 15},   {0, 8, 13, 6, 12}, {0, 5, 10, 4, 13}};
        const int* b = kBreaks[g % 6];
        kickAt(b[0], 1.0f);
        kickAt(b[1], 0.85f);
        if (b[2] >= 0) kickAt(absBar % 2 ? b[2] : b[2] - 1, 0.8f);
        snareAt(b[3], 0.9f);
        snareAt(b[4], 0.9f);
        if (full) snareAt(absBar % 2 ? 7 : 10 - kickVar % 2 * 3, 0.3f);
        hats(full, 0.75f, 0.4f);
      } else if (st == "dnb") {
        // Drum and bass: the two-step with the kick skipping across the bar, ghosts between.
        static const int kKicks[5][2] = {{10, 13}, {10, 6}, {11, 14}, {9, 3}, {10, 7}};
        kickAt(0, 1.0f);
        kickAt(kKicks[kickVar][0], 1.0f);
        if (absBar % 2 || kickVar >= 3) kickAt(kKicks[kickVar][1], 0.7f);
        snareAt(4, 0.95f);
        snareAt(12, 0.95f);
        if (full) {
          snareAt(kickVar % 2 ? 7 : 15, 0.3f);
          snareAt(absBar % 2 ? 9 : 15 - kickVar, 0.35f);
        }
        hats(full, 0.75f, 0.25f);
      } else {
        // Half time: one heavy snare in the middle of the bar, the kick late in the first half.
        static const int kKicks[5] = {6, 3, 7, 5, 10};
        kickAt(0, 1.0f);
        kickAt(absBar % 2 ? 11 : kKicks[kickVar], 0.7f);
        snareAt(8, 1.0f);
        hats(full, 0.55f, 0.35f);
      }
      figure(full);
    };
    // A fill at the end of a phrase, one of three per style so it is not the same every time.
    auto fill = [&]() {
      int which = int((absBar / 8 + recipe.seed) % 3);
      if (st == "four" || which == 0) {
        for (int s = 12; s < n; ++s)
          add(Inst::Snare, s0 + s, 1, 60 + kit.snare, 0.4f + 0.12f * (s - 12));
      } else if (st == "break" || which == 1) {
        for (int s = 8; s < n; s += 2) add(Inst::Tom, s0 + s, 2, 60 + (16 - s) + kit.kick, 0.8f);
      } else {
        for (int s = 10; s < n; s += 3) add(Inst::Tom, s0 + s, 2, 58 + s / 2 + kit.kick, 0.75f);
        snareAt(15, 0.7f);
      }
    };
    switch (sec.kind) {
      case SectionKind::Intro:
        // The kick and a quiet hat line come in halfway, so the intro moves from its first bars.
        if (barInSec >= sec.bars / 2) {
          kickAt(0, 0.8f);
          if (st == "four") kickAt(8, 0.7f);
          for (int s = 2; s < n; s += 4) hatAt(s, 0.5f);
        } else {
          for (int s = 0; s < n; s += 8) hatAt(s + 4, 0.3f);
        }
        if (last && sec.bars >= 4) add(Inst::Riser, s0, n, 60, 0.7f);
        break;
      case SectionKind::Verse:
        if (phraseEnd && !last) {
          groove(false);
          fill();
        } else if (inBridge() && barInSec % 2) {
          kickAt(0, 0.9f);
          snareAt(st == "half" ? 8 : 12, 0.7f);
          for (int s = 0; s < 16; s += 4) hatAt(s + 2, 0.6f);
        } else {
          groove(false);
        }
        break;
      case SectionKind::Build: {
        for (int s = 0; s < n; s += 4) kickAt(s, 0.9f);
        double progress = double(barInSec) / sec.bars;
        int every = progress < 0.5 ? 4 : (progress < 0.75 || sec.bars < 4 ? 2 : 1);
        if (last) every = 1;
        for (int s = 0; s < n; s += every)
          add(Inst::Snare, s0 + s, 1, 60 + kit.snare,
              float(0.35 + 0.6 * (barInSec + double(s) / n) / sec.bars));
        if (barInSec == 0) add(Inst::Riser, s0, n * sec.bars, 60, 0.8f);
        break;
      }
      case SectionKind::Climax:
        if (barInSec % 8 == 0) add(Inst::Crash, s0, 4, 60, 0.9f);
        groove(true);
        if (phraseEnd && !last) fill();
        break;
      case SectionKind::Break:
        // The break keeps a pulse: a soft kick every other bar, hats from its middle on.
        if (barInSec % 2 == 0) kickAt(0, 0.55f);
        if (barInSec >= sec.bars / 2)
          for (int s = 0; s < n; s += 4) hatAt(s + 2, 0.5f);
        if (last) add(Inst::Riser, s0, n, 60, 0.6f);
        break;
      case SectionKind::Outro:
        if (barInSec < sec.bars / 2) groove(false);
        if (barInSec == sec.bars / 2) add(Inst::Crash, s0, 4, 60, 0.7f);
        break;
    }
  }

  void bass(const Section& sec, int barInSec, const Bar& bar, int absBar) {
    const int n = bar.steps, s0 = bar.firstStep;
    // Over a pedal the bass stays on one note (the dominant in builds, the tonic in breaks) while
    // the chords move above it; otherwise it follows the chord, which may change mid-bar.
    const bool onPedal = pedal(sec, barInSec);
    const int pedalDegree = sec.kind == SectionKind::Build ? 4 - 7 : 0;
    const int r = key.midi(onPedal ? pedalDegree : chordRoot(s0)) - 12;
    const int fifth = key.midi((onPedal ? pedalDegree : chordRoot(s0)) + 4) - 12;
    const int r2 = key.midi(onPedal ? pedalDegree : chordRoot(s0 + n / 2)) - 12;
    const int fifth2 = key.midi((onPedal ? pedalDegree : chordRoot(s0 + n / 2)) + 4) - 12;
    std::function<void(int, int, int, float)> note = [&](int s, int len, int p, float v) {
      if (s >= n) return;
      if (2 * s >= n) p = p == r ? r2 : (p == fifth ? fifth2 : (p == r + 12 ? r2 + 12 : p));
      add(Inst::Bass, s0 + s, std::min(len, n - s), p, v);
    };
    std::string style = recipe.bass;
    if (sec.kind == SectionKind::Intro) {
      // A pulse on the root from the start; the full line from the middle.
      if (barInSec < sec.bars / 2) {
        for (int s = 0; s < 16; s += 8) note(s, 3, r, 0.6f);
        return;
      }
    }
    if (sec.kind == SectionKind::Break) style = barInSec < sec.bars / 2 ? "long" : "offbeat";
    if (sec.kind == SectionKind::Build) style = "drive";
    if (inBridge()) style = style == "long" ? "sync" : "long";
    if (sec.kind == SectionKind::Outro) {
      if (barInSec >= sec.bars / 2) {
        if (barInSec == sec.bars - 1)
          note(0, n, r, 0.8f);
        else
          style = "long";
        if (barInSec == sec.bars - 1) return;
      }
    }
    // Each track leaves its own gaps in a running line.
    const uint16_t gaps = kGrooveCells[size_t(recipe.groove * 3 + 5) % kGrooveCells.size()];
    if (style != "long") {
      auto full = note;
      note = [&, full](int s, int len, int p, float v) {
        if (s % 4 != 0 && ((gaps >> s) & 1u)) return;
        full(s, len, p, v);
      };
    }
    if (style == "offbeat") {
      for (int s = 2; s < 16; s += 4) note(s, 2, r, 0.9f);
      if (absBar % 4 == 3) note(14, 2, fifth, 0.7f);
    } else if (style == "drive") {
      for (int s = 0; s < 16; s += 2)
        note(s, 2, (s == 6 || s == 14) ? r + 12 : r, s % 4 ? 0.7f : 0.9f);
    } else if (style == "sync") {
      static const int kSync[3][6][2] = {{{0, 3}, {3, 3}, {6, 2}, {8, 3}, {11, 3}, {14, 2}},
                                         {{0, 2}, {2, 3}, {5, 3}, {8, 2}, {10, 4}, {14, 2}},
                                         {{0, 4}, {4, 3}, {7, 3}, {10, 2}, {12, 3}, {15, 1}}};
      for (auto& p : kSync[recipe.groove % 3])
        note(p[0], p[1], p[0] == 11 || p[0] == 10 ? fifth : r, p[0] % 8 ? 0.75f : 0.95f);
    } else if (style == "roll") {
      for (int s = 0; s < 16; s += 2) note(s, s % 8 == 6 ? 1 : 2, s % 8 == 4 ? fifth : r, 0.8f);
    } else {
      // Long notes, in one of five shapes the track keeps.
      static const int kLong[5][3][2] = {{{0, 8}, {8, 6}, {14, 2}},
                                         {{0, 6}, {6, 4}, {10, 6}},
                                         {{0, 12}, {12, 3}, {15, 1}},
                                         {{0, 4}, {4, 8}, {12, 4}},
                                         {{0, 10}, {10, 2}, {12, 4}}};
      const auto& shape = kLong[recipe.groove % 5];
      note(shape[0][0], shape[0][1], r, 0.85f);
      note(shape[1][0], shape[1][1], r, 0.75f);
      note(shape[2][0], shape[2][1], fifth, 0.7f);
    }
  }

  std::vector<int> chordNotes(int step) const {
    int d = chordRoot(step);
    std::vector<int> notes;
    for (int k : {0, 2, 4}) {
      int m = key.midi(d + k);
      while (m < key.root + 15) m += 12;
      while (m > key.root + 27) m -= 12;
      notes.push_back(m);
    }
    std::sort(notes.begin(), notes.end());
    return notes;
  }

  void harmony(const Section& sec, int barInSec, const Bar& bar, int absBar) {
    (void)absBar;
    const int n = bar.steps, s0 = bar.firstStep;
    auto notes = chordNotes(s0);
    const bool split = chordRoot(s0 + n / 2) != chordRoot(s0);
    if (sec.kind == SectionKind::Outro && barInSec == sec.bars - 1) {
      for (int m : notes) add(Inst::Pad, s0, n, m, 0.9f);
      return;
    }
    // One pad chord for each chord the bar holds.
    for (int m : notes) add(Inst::Pad, s0, split ? n / 2 : n, m, 0.8f);
    if (split)
      for (int m : chordNotes(s0 + n / 2)) add(Inst::Pad, s0 + n / 2, n - n / 2, m, 0.8f);
    if (sec.kind == SectionKind::Climax || (sec.kind == SectionKind::Verse && barInSec >= 8)) {
      // Stabs: the downbeat, then the track's own figure, another in each climax.
      const int which = sec.name == "climax" ? 0 : (sec.name == "climax2" ? 1 : 2);
      const uint16_t cell =
          kGrooveCells[size_t(recipe.groove * 5 + 9 + which * 4) % kGrooveCells.size()];
      for (int p = 0, count = 0; p < n && p < 16 && count < 5; ++p) {
        if (p != 0 && !((cell >> p) & 1u)) continue;
        ++count;
        for (int m : chordNotes(s0 + p)) add(Inst::Stab, s0 + p, 2, m + 12, p == 0 ? 0.9f : 0.7f);
      }
    }
    bool arp =
        recipe.arp != "none" && (sec.kind == SectionKind::Intro || sec.kind == SectionKind::Build ||
                                 sec.kind == SectionKind::Climax ||
                                 sec.kind == SectionKind::Outro || sec.kind == SectionKind::Break);
    if (arp) {
      int every = recipe.arp == "up16" ? 1 : 2;
      if (sec.kind == SectionKind::Break) every *= 2;  // the break thins the arpeggio out
      // The track's own figure: where the arpeggio starts its climb and which steps it rests on.
      const int g = recipe.groove, lift = (g * 2 + int(recipe.seed % 3)) % 5;
      const uint16_t rests = kGrooveCells[size_t(g * 5 + 3) % kGrooveCells.size()];
      for (int s = 0, i = 0; s < n; s += every, ++i) {
        int idx;
        if (s % 4 != 0 && ((rests >> s) & 1u)) continue;
        if (recipe.arp == "up16") {
          idx = (g % 2 ? 4 * i + lift : i + lift) % 5;
        } else {
          int k = i % 8;
          idx = k < 5 ? k : 8 - k;
        }
        float v = sec.kind == SectionKind::Intro ? 0.5f + 0.4f * barInSec / sec.bars : 0.8f;
        if (sec.kind == SectionKind::Break) v = 0.55f;
        std::vector<int> tones = chordNotes(s0 + s);
        tones.push_back(tones[0] + 12);
        tones.push_back(tones[1] + 12);
        add(Inst::Arp, s0 + s, every, tones[size_t(idx)] + 12, s % 4 == 0 ? v : v * 0.75f);
      }
    }
  }

  struct Motif {
    std::vector<Note> rhythm;
    std::vector<int> degrees;  // scale degrees above the key's root
  };

  // A two-bar motif a player can hum: a one-bar rhythm cell of the track's own, said twice with
  // a longer note to end the second bar; an arch that climbs by steps and comes back down, chord
  // tones on the strong beats (placed when played), within about an octave.
  Motif makeMotif(bool busy, int avoid = -1) {
    static const int kSparseLens[] = {4, 4, 2, 6, 3, 8, 2, 4};
    static const int kBusyLens[] = {2, 2, 1, 2, 3, 4, 2, 1};
    const int* lens = busy ? kBusyLens : kSparseLens;
    Motif m;
    for (int attempt = 0; attempt < 4; ++attempt) {
      std::vector<int> cell;
      for (int at = 0; at < 16;) {
        int len = std::min(lens[rng.below(8)], 16 - at);
        if (len == 1 && (at % 2 == 0) && at + 2 <= 16) len = rng.chance(0.5) ? 1 : 2;
        cell.push_back(len), at += len;
      }
      m.rhythm.clear();
      int at = 0;
      for (int len : cell) m.rhythm.push_back({at, len}), at += len;
      // The second bar: the cell's first half again, then one long note.
      for (int len : cell) {
        if (at - 16 >= 8) break;
        m.rhythm.push_back({at, len}), at += len;
      }
      m.rhythm.push_back({at, 32 - at});
      if (int(m.rhythm.size()) != avoid) break;  // a motif apart from its partner
    }
    int deg = 8 + rng.below(3);
    const int peak = int(m.rhythm.size()) * (4 + rng.below(3)) / 10;
    for (size_t i = 0; i < m.rhythm.size(); ++i) {
      if (i > 0) {
        const bool rising = int(i) <= peak;
        const int steps[6] = {1, 1, 2, 0, 1, 3};
        int move = steps[rng.below(6)];
        if (rng.chance(0.2)) move = -move;  // a turn against the arch
        deg += rising ? move : -move;
        deg = std::clamp(deg, 7, 14);
      }
      m.degrees.push_back(deg);
    }
    return m;
  }

  int rhythmIndex(const Motif& m, bool busy) const {
    (void)busy;
    return int(m.rhythm.size());
  }

  // Development of a motif: the answer varies its ending, the sequence lifts it, the inversion
  // turns its contour over.
  static Motif answer(Motif m, int by) {
    for (size_t i = m.degrees.size() / 2; i < m.degrees.size(); ++i) m.degrees[i] += by;
    return m;
  }
  static Motif sequence(Motif m, int by) {
    for (auto& d : m.degrees) d += by;
    return m;
  }
  static Motif inversion(Motif m) {
    const int axis = m.degrees.empty() ? 7 : m.degrees[0];
    for (auto& d : m.degrees) d = std::clamp(2 * axis - d, 6, 16);
    return m;
  }

  // The tune's reach in scale degrees above the key's root: an octave and a third, high enough
  // to sing over the bass and pads.
  static constexpr int kTuneLow = 11, kTuneHigh = 20;

  // The scale degree nearest `deg` within reach that belongs to the chord on `root`.
  static int chordTone(int deg, int root, bool rootOnly) {
    for (int d : {0, -1, 1, -2, 2, -3, 3, -4, 4, -5, 5, -6, 6}) {
      if (deg + d < kTuneLow || deg + d > kTuneHigh) continue;  // never out of the tune's reach
      const int rel = ((deg + d - root) % 7 + 7) % 7;
      if (rel == 0 || (!rootOnly && (rel == 2 || rel == 4))) return deg + d;
    }
    return deg;
  }

  void playMotif(const Motif& m, int firstStep, int firstBarAbs, int octave, bool cadence,
                 float vel) {
    (void)firstBarAbs;
    for (size_t i = 0; i < m.rhythm.size(); ++i) {
      auto [start, len] = m.rhythm[i];
      const int step = firstStep + start;
      // One register for the whole tune (a climax lifts it by a third, not an octave), so it
      // stays within a voice's reach.
      int deg = std::clamp(m.degrees[i] + 4 + 2 * octave, kTuneLow, kTuneHigh);
      const bool last = cadence && i + 1 == m.rhythm.size();
      // Strong beats and the phrase's last note rest on the chord; the last one on its root.
      if (start % 8 == 0 || last) deg = chordTone(deg, chordRoot(step), last);
      if (last) len = std::max(len, 8);
      const int pitch = key.midi(deg);
      add(Inst::Lead, step, len, pitch, vel * (start % 8 == 0 ? 1.0f : 0.85f));
    }
  }

  struct Motifs {
    Motif verse, verseB, hook, hookB, bridge;
  };

  void lead(const Section& sec, const Motifs& mo) {
    if (recipe.lead == "none") return;
    const bool busy = sec.kind == SectionKind::Climax;
    const bool slow = sec.kind == SectionKind::Break;
    if (sec.kind == SectionKind::Build || sec.kind == SectionKind::Outro) return;
    const bool intro = sec.kind == SectionKind::Intro;
    // Phrases of 8 bars built from two-bar motifs; each section its own plan.
    for (int b = intro ? sec.bars / 2 : 0; b + 1 < sec.bars; b += 2) {
      int absBar = sec.firstBar + b;
      const Bar& bar = song.map.bars[size_t(absBar)];
      if (bar.steps != 16 || song.map.bars[size_t(absBar + 1)].steps != 16) continue;
      int slot = (b / 2) % 4;
      if (slow && slot % 2 == 1) continue;
      Motif m;
      if (intro) {
        m = answer(mo.verse, 0);  // a first glimpse of the tune, quiet
      } else if (inBridge()) {
        m = slot == 2 ? inversion(mo.bridge) : (slot == 3 ? answer(mo.bridge, -1) : mo.bridge);
      } else if (busy && sec.name == "climax") {
        m = slot == 3 ? mo.hookB : (slot == 1 ? answer(mo.hook, 1) : mo.hook);
      } else if (busy) {
        // Later climaxes develop the hook instead of replaying it.
        m = slot == 0   ? mo.hook
            : slot == 1 ? sequence(mo.hook, 2)
            : slot == 2 ? inversion(mo.hook)
                        : mo.hookB;
        if ((b / 8) % 2) m = sequence(m, -1);
      } else if (sec.name == "verse2" || slow) {
        m = slot == 0 ? mo.verseB : (slot == 2 ? sequence(mo.verseB, 2) : answer(mo.verse, -1));
      } else {
        m = slot == 3 ? mo.verseB
                      : (slot == 1   ? answer(mo.verse, -1)
                         : slot == 2 ? sequence(mo.verse, 2)
                                     : mo.verse);
      }
      playMotif(m, bar.firstStep, absBar, busy ? 1 : 0, slot == 3,
                intro ? 0.55f : (busy ? 0.95f : 0.8f));
    }
  }

  void gate(const Section& sec) {
    if (sec.name != song.gateSection) return;
    for (int b = 1; b + 1 < sec.bars; ++b) {
      const Bar& bar = song.map.bars[size_t(sec.firstBar + b)];
      add(Inst::Gate, bar.firstStep, 4, 60, 0.9f);
      if (b % 2 == 1 && bar.steps > 10) add(Inst::Gate, bar.firstStep + 10, 4, 64, 0.75f);
    }
  }

  void run() {
    Motifs mo;
    mo.verse = makeMotif(false);
    mo.verseB = makeMotif(false, rhythmIndex(mo.verse, false));
    mo.hook = makeMotif(true);
    mo.hookB = answer(makeMotif(true, rhythmIndex(mo.hook, true)), 1);
    mo.bridge = makeMotif(false, rhythmIndex(mo.verse, false));
    // Trance, house and breakbeat lift the key for their last climax.
    const Section* lastClimax = nullptr;
    for (const auto& sec : song.sections)
      if (sec.kind == SectionKind::Climax) lastClimax = &sec;
    const bool lift = (recipe.drums == "four" || recipe.drums == "break") && recipe.seed % 2 == 0 &&
                      lastClimax && lastClimax->name != "climax";
    for (const auto& sec : song.sections) {
      current = &sec;
      shift = lift && (&sec == lastClimax || (sec.kind == SectionKind::Outro && lastClimax < &sec))
                  ? 2
                  : 0;
      for (int b = 0; b < sec.bars; ++b) {
        int abs = sec.firstBar + b;
        const Bar& bar = song.map.bars[size_t(abs)];
        drums(sec, b, bar, abs);
        bass(sec, b, bar, abs);
        harmony(sec, b, bar, abs);
      }
      lead(sec, mo);
      gate(sec);
    }
    current = nullptr;
    std::stable_sort(song.events.begin(), song.events.end(),
                     [](const Event& a, const Event& b) { return a.step < b.step; });
  }
};

// The gate opens on a climax the track chooses: not always the last one, and never the first
// section. Each climax is a candidate; the seed picks among those long enough to hold it.
std::string gateSectionFor(const Song& song) {
  if (!song.recipe.sections.empty()) return song.find("climax2") ? "climax2" : "";
  std::vector<const Section*> climaxes;
  for (const auto& s : song.sections)
    if (s.kind == SectionKind::Climax && s.firstBar > 0 && s.bars >= 8) climaxes.push_back(&s);
  if (climaxes.empty()) return {};
  return climaxes[size_t((song.recipe.seed / 3) % climaxes.size())]->name;
}

}  // namespace

const Section* Song::find(const std::string& name) const {
  for (const auto& s : sections)
    if (s.name == name) return &s;
  return nullptr;
}

TrackRecipe loadRecipe(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  nlohmann::json j = nlohmann::json::parse(in);
  TrackRecipe s;
  s.id = j.at("id").get<std::string>();
  s.seed = j.value("seed", uint64_t(1));
  s.bpm = j.at("bpm").get<double>();
  s.root = j.value("root", 45);
  s.mode = j.value("mode", std::string("minor"));
  if (!kScales.count(s.mode)) throw std::runtime_error("unknown mode " + s.mode);
  s.progression = j.value("progression", 0);
  s.groove = j.value("groove", int(s.seed % 5));
  s.drums = j.value("drums", s.drums);
  s.bass = j.value("bass", s.bass);
  s.lead = j.value("lead", s.lead);
  s.pad = j.value("pad", s.pad);
  s.arp = j.value("arp", s.arp);
  s.colour = j.value("colour", s.colour);
  if (!s.colour.empty()) colourOf(s.colour);  // an unknown name fails here, not mid-render
  s.loop = j.value("loop", false);
  for (const auto& sec : j.value("sections", nlohmann::json::array()))
    s.sections.push_back({sec.at(0).get<std::string>(), sec.at(1).get<int>()});
  for (const auto& t : j.value("tempo", nlohmann::json::array()))
    s.tempo.push_back({t.at("at").get<std::string>(), t.value("offset", 0),
                       t.at("bpm").get<double>(), t.value("channel", 3)});
  for (const auto& f : j.value("factors", nlohmann::json::array()))
    s.factors.push_back(
        {f.at("at").get<std::string>(), f.value("offset", 0), f.at("factor").get<double>()});
  return s;
}

Song compose(const TrackRecipe& recipe) {
  Song song;
  song.recipe = recipe;
  auto plan =
      recipe.sections.empty() ? formFor(recipe.drums, recipe.bpm, recipe.seed) : recipe.sections;
  int bar = 0;
  for (const auto& p : plan) {
    song.sections.push_back({p.name, kindOf(p.name), bar, p.bars});
    bar += p.bars;
  }
  auto barOf = [&](const std::string& name, int offset) {
    const Section* s = song.find(name);
    if (!s) throw std::runtime_error("no section " + name);
    return s->firstBar + offset;
  };
  std::vector<TempoChange> changes;
  for (const auto& t : recipe.tempo)
    changes.push_back({barOf(t.section, t.offset), t.bpm, t.channel});
  std::vector<double> factors(size_t(bar), 1.0);
  for (const auto& f : recipe.factors) factors.at(size_t(barOf(f.section, f.offset))) = f.factor;
  // One spare bar after the music, so a long note may end exactly where the music does.
  song.map = TempoMap::build(recipe.bpm, bar + 1, changes, factors);
  song.endStep = song.map.bars[size_t(bar)].firstStep;
  song.gateSection = gateSectionFor(song);
  Composer(recipe, song).run();
  return song;
}

}  // namespace musicgen
