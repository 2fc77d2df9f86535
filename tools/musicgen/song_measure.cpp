/*
 * Turns the event list into measurements by sampling and counting, without changing the song. For
 * harmony, sounding pad notes are sampled twice a bar, each sample is named as a triad, and equal
 * neighbours merge into runs that yield the loop, its text key and the length counts. For groove,
 * onsets are added into fixed-size grids compared by cosine. For the tune, neighbouring lead notes
 * are compared first, then two-bar phrases against earlier ones. Bars are looked up by index, so
 * sections must lie within the tempo map.
 */
#include "song_measure.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace musicgen {
namespace {

bool isClimax(const Section& s) {
  return s.kind == SectionKind::Climax;
}

// The chord a set of pitches spells, by its root's thirds and fifth.
HeardChord spell(const std::set<int>& pitches) {
  std::set<int> pcs;
  // The second modulo keeps a negative pitch in 0..11: -1 stays -1 at first, then becomes 11.
  for (int p : pitches) pcs.insert(((p % 12) + 12) % 12);
  // Roots are tried from the lowest pitch class up and the first triad found wins; added notes are
  // ignored. With 0, 4, 7 and 9 the answer is 0 major, although 9 minor is there too.
  for (int r : pcs) {
    const bool M3 = pcs.count((r + 4) % 12), m3 = pcs.count((r + 3) % 12);
    const bool P5 = pcs.count((r + 7) % 12), d5 = pcs.count((r + 6) % 12);
    if (M3 && P5) return {r, 'M', 1};
    if (m3 && P5) return {r, 'm', 1};
    if (m3 && d5) return {r, 'd', 1};
  }
  return {pcs.empty() ? 0 : *pcs.begin(), '?', 1};
}

bool sameChord(const HeardChord& a, const HeardChord& b) {
  return a.root == b.root && a.quality == b.quality;
}

// The pad's chord at every half bar of a stretch of bars, merged into runs.
std::vector<HeardChord> chordRuns(const Song& song, int firstBar, int bars) {
  std::vector<HeardChord> halves;
  for (int b = firstBar; b < firstBar + bars; ++b) {
    const Bar& bar = song.map.bars[size_t(b)];
    for (int h = 0; h < 2; ++h) {
      // A 16-step bar starting at step 32 is sampled at 32 and 40; an odd length rounds down, 15
      // steps giving offset 7. A note starting on the sampled step counts, one ending on it does
      // not.
      const int at = bar.firstStep + h * bar.steps / 2;
      std::set<int> pitches;
      for (const auto& e : song.events)
        if (e.inst == Inst::Pad && e.step <= at && e.step + e.len > at) pitches.insert(e.pitch);
      halves.push_back(spell(pitches));
    }
  }
  std::vector<HeardChord> runs;
  for (const auto& c : halves) {
    if (!runs.empty() && sameChord(runs.back(), c))
      ++runs.back().halves;
    else
      runs.push_back(c);
  }
  return runs;
}

// Moves from each chord to the next, with qualities and lengths: the loop without its key.
std::string keyOf(const std::vector<HeardChord>& loop) {
  std::vector<std::string> parts;
  for (size_t i = 0; i < loop.size(); ++i) {
    const auto& next = loop[(i + 1) % loop.size()];
    parts.push_back(std::to_string((next.root - loop[i].root + 12) % 12) + loop[i].quality +
                    std::to_string(loop[i].halves));
  }
  // The smallest rotation is kept, so the starting chord does not matter. Roots 0 major and 9
  // minor, two halves each, give 9M2 and 3m2, hence "3m2 9M2 "; the same chords two semitones
  // higher give the same text.
  std::string best;
  for (size_t r = 0; r < parts.size(); ++r) {
    std::string k;
    for (size_t i = 0; i < parts.size(); ++i) k += parts[(r + i) % parts.size()] + " ";
    if (best.empty() || k < best) best = k;
  }
  return best;
}

}  // namespace

Harmony harmonyOf(const Song& song) {
  Harmony h;
  const Section* climax = nullptr;
  for (const auto& s : song.sections)
    if (isClimax(s)) {
      climax = &s;
      break;
    }
  if (climax) {
    auto runs = chordRuns(song, climax->firstBar, climax->bars);
    // The loop: the shortest run of chords that the rest of the climax repeats. The last run
    // may be cut short by the section's end, so it is left out of the comparison.
    const size_t n = runs.size() > 1 ? runs.size() - 1 : runs.size();
    // Without a shorter period the whole compared stretch is the loop. Nine runs C G Am F C G Am F
    // C of equal length set n to 8; shifts 1 to 3 fail and 4 matches each remaining pair.
    size_t period = n;
    for (size_t p = 1; p < n; ++p) {
      bool repeats = true;
      for (size_t k = 0; k + p < n && repeats; ++k)
        repeats = sameChord(runs[k], runs[k + p]) && runs[k].halves == runs[k + p].halves;
      if (repeats) {
        period = p;
        break;
      }
    }
    h.loop.assign(runs.begin(), runs.begin() + long(std::min(period, runs.size())));
    h.loopKey = keyOf(h.loop);
  }
  // Chord lengths over the song, section by section, leaving out each section's cut-off end.
  for (const auto& s : song.sections) {
    auto runs = chordRuns(song, s.firstBar, s.bars);
    for (size_t i = 0; i + 1 < runs.size(); ++i) {
      const int halves = runs[i].halves;
      (halves == 1 ? h.halfBar : halves == 2 ? h.oneBar : halves <= 4 ? h.twoBars : h.longer)++;
    }
    for (int b = s.firstBar; b < s.firstBar + s.bars; ++b) {
      const Bar& bar = song.map.bars[size_t(b)];
      std::set<int> bass;
      for (const auto& e : song.events)
        if (e.inst == Inst::Bass && e.step >= bar.firstStep && e.step < bar.firstStep + bar.steps)
          bass.insert(((e.pitch % 12) + 12) % 12);
      // Only notes starting in this bar were collected, with octaves folded together. A bar
      // without a bass onset, or with two pitch classes, is no candidate.
      if (bass.size() != 1) continue;
      // A pedal: the chord above is not built on the bass note, or changes over it.
      auto bar2 = chordRuns(song, b, 1);
      bool pedal = bar2.size() > 1;
      for (const auto& c : bar2) pedal = pedal || c.root != *bass.begin();
      h.pedalBars += pedal;
    }
  }
  return h;
}

std::vector<std::vector<float>> fourBarBlocks(const Song& song) {
  // Voices: kick, snare and claps, hats, toms, then bass, lead, arpeggio, stabs by pitch class.
  constexpr int kDrums = 4, kTuned = 4, kVoices = kDrums + 12 * kTuned;
  const int root = song.recipe.root;
  std::vector<std::vector<float>> blocks;
  // The last bar is kept back so that bars[b + 4] exists as the block's end: with 9 bars, blocks
  // start at 0 and 4, and the second ends where bar 8 starts. Leftover bars are dropped.
  const int bars = int(song.map.bars.size()) - 1;
  for (int b = 0; b + 4 <= bars; b += 4) {
    const int from = song.map.bars[size_t(b)].firstStep,
              to = song.map.bars[size_t(b + 4)].firstStep;
    std::vector<float> v(size_t(64 * kVoices), 0.0f);
    bool any = false;
    for (const auto& e : song.events) {
      // The grid holds 64 steps, four plain bars. A longer block loses its later onsets and a
      // shorter one leaves zeros, so blocks stay comparable index by index.
      if (e.step < from || e.step >= to || e.step - from >= 64) continue;
      int voice = -1;
      float weight = 1;
      const int pc = ((e.pitch - root) % 12 + 12) % 12;
      switch (e.inst) {
        case Inst::Kick:
          voice = 0;
          break;
        case Inst::Snare:
        case Inst::Clap:
          voice = 1;
          break;
        case Inst::Hat:
        case Inst::OpenHat:
          voice = 2, weight = 0.5f;
          break;
        case Inst::Tom:
          voice = 3;
          break;
        case Inst::Bass:
          voice = kDrums + pc;
          break;
        case Inst::Lead:
          voice = kDrums + 12 + pc;
          break;
        case Inst::Arp:
          voice = kDrums + 24 + pc, weight = 0.5f;
          break;
        case Inst::Stab:
          voice = kDrums + 36 + pc, weight = 0.5f;
          break;
        default:
          break;
      }
      if (voice < 0) continue;
      // Onsets in one cell add up, such as a snare and a clap on the same step. A lead note a
      // fifth above the root at step 2 lands in 2 * 52 + 23 = 127.
      v[size_t((e.step - from) * kVoices + voice)] += weight * e.vel;
      any = true;
    }
    if (any) blocks.push_back(std::move(v));
  }
  return blocks;
}

double blockSimilarity(const std::vector<float>& a, const std::vector<float>& b) {
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    ab += double(a[i]) * b[i], aa += double(a[i]) * a[i], bb += double(b[i]) * b[i];
  // Cosine similarity ignores overall loudness; a block of zeros scores 0 instead of dividing by
  // zero.
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

double blockMatch(const std::vector<std::vector<float>>& a,
                  const std::vector<std::vector<float>>& b, bool same) {
  if (a.empty() || b.empty()) return 0;
  double sum = 0;
  // The mean runs over a, so swapping the arguments can change the result. Skipping by index fits
  // only when both lists are the same one; a single block then has no partner and scores 0.
  for (size_t i = 0; i < a.size(); ++i) {
    double best = 0;
    for (size_t j = 0; j < b.size(); ++j)
      if (!same || i != j) best = std::max(best, blockSimilarity(a[i], b[j]));
    sum += best;
  }
  return sum / double(a.size());
}

Tune tuneOf(const Song& song) {
  Tune t;
  // Moves are taken in event order, so lead notes must be stored in time order.
  std::vector<const Event*> lead;
  for (const auto& e : song.events)
    if (e.inst == Inst::Lead) lead.push_back(&e);
  if (lead.size() < 3) return t;
  int lo = 200, hi = -1, moves = 0, steps = 0, leaps = 0, turns = 0, lastDir = 0;
  for (size_t i = 0; i < lead.size(); ++i) {
    lo = std::min(lo, lead[i]->pitch), hi = std::max(hi, lead[i]->pitch);
    if (i == 0) continue;
    const int d = lead[i]->pitch - lead[i - 1]->pitch;
    ++moves;
    steps += std::abs(d) <= 2;
    leaps += std::abs(d) > 7;
    const int dir = (d > 0) - (d < 0);
    // A repeated note keeps the last direction: 60, 62, 62, 60 has three moves, all counted as
    // steps, and one turn.
    if (dir != 0) {
      turns += lastDir != 0 && dir != lastDir;
      lastDir = dir;
    }
  }
  t.range = hi - lo;
  t.steps = double(steps) / moves, t.leaps = double(leaps) / moves, t.turns = double(turns) / moves;
  // Two-bar phrases: their rhythm, and their line as moves from the first note.
  std::set<std::vector<int>> lines, rhythms;
  int repeated = 0, developed = 0;
  const int bars = int(song.map.bars.size()) - 1;
  for (int b = 0; b + 2 <= bars; b += 2) {
    const int from = song.map.bars[size_t(b)].firstStep,
              to = song.map.bars[size_t(b + 2)].firstStep;
    std::vector<int> rhythm, line;
    int first = -1;
    for (const Event* e : lead) {
      if (e->step < from || e->step >= to) continue;
      if (first < 0) first = e->pitch;
      rhythm.push_back(e->step - from);
      line.push_back(e->pitch - first);
    }
    if (rhythm.size() < 3) continue;
    ++t.phrases;
    // Rhythm and line have equal length, so the joined vector matches only when both halves do.
    std::vector<int> both = rhythm;
    both.insert(both.end(), line.begin(), line.end());
    if (lines.count(both))
      ++repeated;
    else if (rhythms.count(rhythm))
      ++developed;
    lines.insert(both);
    rhythms.insert(rhythm);
  }
  if (t.phrases)
    t.repeated = double(repeated) / t.phrases, t.developed = double(developed) / t.phrases;
  return t;
}

}  // namespace musicgen
