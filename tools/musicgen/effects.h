// Room reverb, tempo delay and the master chain (DC block, loudness, peak limiter).
#pragma once

#include "audio_buffer.h"

namespace musicgen {

// Adds a diffuse room of `send` into `out` (same length; the tail past the end is cut, so callers
// leave room or wrap it).
void addReverb(const Stereo& send, Stereo& out, double roomSize, double damping, double wet);

// Ping-pong echo of `send` at `delaySeconds` with feedback, added into `out`.
void addDelay(const Stereo& send, Stereo& out, double delaySeconds, double feedback, double wet);

// Removes DC and rumble below ~25 Hz.
void highPass(Stereo& audio);

// Scales to `targetLufs` of integrated loudness and keeps every sample within `ceiling` with a
// look-ahead limiter, so tracks come out equally loud and never clip.
void master(Stereo& audio, double targetLufs, double ceiling);

// The master equaliser and saturation, in the order they run. The defaults tilt a mix towards a
// phone speaker: less below 120 Hz, more between 2 and 6 kHz.
struct MasterTone {
  double lowCutHz = 0;  // steep high-pass that thins a mix out; 0: none
  double lowShelfHz = 120, lowShelfDb = -4.5;
  double bodyHz = 400, bodyDb = 0, bodyQ = 0.8;  // low-mid warmth (+) or scoop (-)
  double presenceHz = 3500, presenceDb = 7.5, presenceQ = 0.6;
  double airHz = 9000, airDb = 2.0;
  double lowPassHz = 0;   // steep roll-off of the top; 0: none
  double saturation = 0;  // tape-like soft clipping before the bus compressor, 0..1
};

void shapeTone(Stereo& audio, const MasterTone& tone);

// A gentle bus compressor that glues the parts and evens the sections out.
void busCompress(Stereo& audio);

}  // namespace musicgen
