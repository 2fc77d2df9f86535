// How a track sounds, apart from what it plays: the timbre and register of every voice, the
// drum kit's tone, the room and the master equaliser. A track's colour picks the family (a deep
// sub-heavy mix, a thin bright chip tune, an airy one with sparkle on top, a rolled-off lo-fi
// one...), and its seed moves the details so two tracks of one colour still differ.
#pragma once

#include <array>
#include <string>

#include "effects.h"
#include "song.h"
#include "synth.h"

namespace musicgen {

enum class Colour { Warm, Bright, Deep, Airy, Lofi, Chip, Drive };

Colour colourOf(const std::string& name);  // throws on an unknown name

struct Send {
  float gain = 0, pan = 0, reverb = 0, delay = 0;
};

// A pitched part: its patch, the register it plays the written notes in and a low cut.
struct Voice {
  Patch patch;
  int transpose = 0;      // semitones added to the written pitch
  double highPassHz = 0;  // 0: the voice keeps its low end
};

struct Voicing {
  Colour colour = Colour::Warm;
  std::array<Send, size_t(Inst::Cue) + 1> sends{};
  Voice bass, pad, stab, arp, lead, cue;
  bool sparkle = false;  // a high bell doubles every other arpeggio note
  Voice bell;
  Send bellSend;
  DrumTone kick, snare, clap, hat, crash, tom;
  double roomSize = 0.8, damping = 0.35, delayFeedback = 0.38;
  MasterTone master;
  const Send& send(Inst inst) const { return sends[size_t(inst)]; }
};

Voicing voicingFor(const TrackRecipe& recipe);

}  // namespace musicgen
