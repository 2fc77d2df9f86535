// A track as note events on the tempo map: the composition that the renderer plays and the
// charter reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tempo_map.h"

namespace musicgen {

enum class Inst {
  Kick,
  Snare,
  Clap,
  Hat,
  OpenHat,
  Crash,
  Tom,
  Riser,
  Bass,
  Pad,
  Stab,
  Arp,
  Lead,
  Gate,
  Cue
};

struct Event {
  Inst inst;
  int step;   // global sixteenth
  int len;    // sixteenths from note-on to note-off
  int pitch;  // MIDI note (drums: 60 = natural pitch)
  float vel;  // 0..1
};

enum class SectionKind { Intro, Verse, Build, Climax, Break, Outro };

struct Section {
  std::string name;  // "intro", "verse", "build", "climax", "break", "build2", "climax2", "outro"
  SectionKind kind;
  int firstBar = 0;
  int bars = 0;
};

struct SectionPlan {
  std::string name;
  int bars;
};

struct TempoAt {
  std::string section;  // the change applies from the first bar of this section (+ offset)
  int offset = 0;
  double bpm = 120;
  int channel = 3;
};

struct FactorAt {
  std::string section;
  int offset = 0;
  double factor = 1.0;
};

struct TrackRecipe {
  std::string id;
  uint64_t seed = 1;
  double bpm = 120;
  int root = 45;  // MIDI note of the key's root in the bass octave
  std::string mode = "minor";
  int progression = 0;         // the chord loop, one of the table's; no two tracks share one
  int groove = 0;              // the track's own groove: figures, gaps and kicks within its style
  std::string drums = "four";  // four, break, dnb, half
  std::string bass = "drive";  // offbeat, drive, sync, long, roll
  std::string lead = "supersaw";      // supersaw, square, bell, pluck, flute
  std::string pad = "warm";           // warm, glass
  std::string arp = "up16";           // up16, updown8, none
  std::string colour;                 // the mix's family (voicing.h); empty: the style's own
  std::vector<SectionPlan> sections;  // empty: a standard layout fitted to 90..150 s
  std::vector<TempoAt> tempo;
  std::vector<FactorAt> factors;
  bool loop = false;  // the tail wraps onto the start so the file loops without a seam
};

struct Song {
  TrackRecipe recipe;
  TempoMap map;
  std::vector<Section> sections;
  std::vector<Event> events;
  int endStep = 0;          // where the last section ends
  std::string gateSection;  // the climax whose stretch the gate lane plays
  const Section* find(const std::string& name) const;
};

TrackRecipe loadRecipe(const std::string& path);
Song compose(const TrackRecipe& recipe);

}  // namespace musicgen
