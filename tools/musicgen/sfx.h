// Short interface sounds from recipes: layered tones and noise with pitch glides and envelopes.
#pragma once

#include <string>
#include <vector>

#include "audio_buffer.h"

namespace musicgen {

struct EffectResult {
  std::string id;
  Level level;
  double seconds;
};

// Renders every recipe of the file into `outDir`/ID.ogg; ids may contain a folder ("story/x").
std::vector<EffectResult> renderEffects(const std::string& recipePath, const std::string& outDir);

}  // namespace musicgen
