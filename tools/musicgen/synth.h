// Voices: band-limited oscillators through a resonant low-pass, and synthetic drums. Every voice
// renders into a mono buffer that the mixer pans and sends to the effects.
#pragma once

#include <cstdint>
#include <vector>

namespace musicgen {

enum class Wave { Saw, Square, Triangle, Sine, Fm };

struct Patch {
  Wave wave = Wave::Saw;
  int unison = 1;
  double detuneCents = 0;
  double attack = 0.003, decay = 0.2, sustain = 0.6, release = 0.15;  // seconds, level 0..1
  double cutoff = 3000, cutoffEnv = 2000, filterDecay = 0.2, resonance = 0.2;  // Hz, 0..1
  double fmRatio = 2, fmIndex = 0, fmDecay = 0.3;
  double vibratoCents = 0, vibratoRate = 5.5, vibratoDelay = 0.25;
  double subLevel = 0;      // sine one octave below
  double pulseWidth = 0.5;  // duty cycle of the square
  double drive = 0;         // soft clipping of the oscillators before the filter; 0: clean
};

double midiToHz(double note);

// A tone of `seconds` (from note-on to note-off) plus its release tail.
void renderTone(std::vector<float>& out, const Patch& patch, double freq, double seconds,
                uint64_t seed);

enum class Drum { Kick, Snare, Clap, HatClosed, HatOpen, Crash, Tom, Riser, Shimmer };

// A kit's take on a drum: scales of its decay and of the brightness of its noise and click, and
// a retuning in semitones.
struct DrumTone {
  double decay = 1.0, bright = 1.0, tune = 0.0;
};

// `seconds` matters only for the riser, which swells over that span and peaks at its end.
void renderDrum(std::vector<float>& out, Drum drum, double seconds, double pitch, uint64_t seed,
                const DrumTone& tone = {});

// Zero-delay-feedback state-variable filter (low-pass and high-pass/band-pass taps).
struct Svf {
  double ic1 = 0, ic2 = 0, a1 = 0, a2 = 0, a3 = 0, k = 1;
  void set(double cutoffHz, double resonance);
  struct Out {
    double low, band, high;
  };
  Out step(double x);
};

}  // namespace musicgen
