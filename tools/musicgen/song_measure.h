// What a composed song's notes say about its harmony, groove blocks and tune, read back from the
// events the renderer plays (not from the recipe), so the measure checks what was written.
#pragma once

#include <string>
#include <vector>

#include "song.h"

namespace musicgen {

// One chord as heard: its root (pitch class, 0..11), quality and length in half bars.
struct HeardChord {
  int root = 0;
  char quality = 'M';  // M major, m minor, d diminished, ? other
  int halves = 1;
};

struct Harmony {
  std::vector<HeardChord> loop;  // the first climax's repeating unit
  std::string loopKey;           // the loop up to transposition and rotation
  int halfBar = 0, oneBar = 0, twoBars = 0, longer = 0;  // chords by length, the whole song
  int pedalBars = 0;  // bars where the bass holds one note under a changing chord
};
Harmony harmonyOf(const Song& song);

// A four-bar block as a vector of onsets per sixteenth and voice (pitches relative to the key).
std::vector<std::vector<float>> fourBarBlocks(const Song& song);
double blockSimilarity(const std::vector<float>& a, const std::vector<float>& b);
// Mean over a's blocks of the best match among b's (skipping the same block when a is b).
double blockMatch(const std::vector<std::vector<float>>& a,
                  const std::vector<std::vector<float>>& b, bool same);

struct Tune {
  int range = 0;         // semitones from the lowest lead note to the highest
  double steps = 0;      // share of moves of at most two semitones
  double leaps = 0;      // share of moves over a fifth
  double turns = 0;      // share of moves that reverse the direction before
  double repeated = 0;   // share of two-bar phrases heard before (transposed counts)
  double developed = 0;  // share with an earlier phrase's rhythm but a new line
  int phrases = 0;
};
Tune tuneOf(const Song& song);

}  // namespace musicgen
