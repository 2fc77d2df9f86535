// Ogg Vorbis encoding with a fixed stream serial, so the same audio gives the same bytes.
#pragma once

#include <string>

#include "audio_buffer.h"

namespace musicgen {

bool writeOgg(const Stereo& audio, const std::string& path, float quality = 0.4f);

}  // namespace musicgen
