// Integrated loudness as a listener hears it (K-weighted, gated), in LUFS.
#pragma once

#include "audio_buffer.h"

namespace musicgen {

double integratedLoudness(const Stereo& audio);

}  // namespace musicgen
