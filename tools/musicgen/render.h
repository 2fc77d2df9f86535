// Plays a composed song into a mastered stereo buffer and tells where each event sounds.
#pragma once

#include <cstddef>

#include "audio_buffer.h"
#include "song.h"

namespace musicgen {

inline constexpr double kTargetLufs = -14.0;
inline constexpr double kCeiling = 0.82;  // -1.7 dBFS: room for the encoder's overshoot

// The frame at which a step sounds: the one rounding rule the charts are checked against.
size_t frameAt(const TempoMap& map, int step);
double frameMs(size_t frame);

// `ceiling` is the limiter's: the loudness stays at the target whatever it is.
Stereo renderSong(const Song& song, double ceiling = kCeiling);

}  // namespace musicgen
