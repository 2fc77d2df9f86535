// Reads an Ogg Vorbis file back, to measure what the player will actually hear.
#pragma once

#include <optional>
#include <string>

#include "audio_buffer.h"

namespace musicgen {

std::optional<Stereo> readOgg(const std::string& path);

}  // namespace musicgen
