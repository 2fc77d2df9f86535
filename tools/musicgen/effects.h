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

// Tilts the mix towards a phone speaker: less below 120 Hz, more between 2 and 6 kHz.
void presence(Stereo& audio);

// A gentle bus compressor that glues the parts and evens the sections out.
void busCompress(Stereo& audio);

}  // namespace musicgen
