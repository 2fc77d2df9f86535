// A silent stereo 16-bit WAV at the mixer's rate, for plays that need music of a given length.
#pragma once

#include <cstdint>
#include <string>

#include "engine/audio/decoder.h"

namespace loomtest {

inline std::string silentWav(int ms) {
  const uint32_t frames =
      static_cast<uint32_t>(engine::kMixRate) * static_cast<uint32_t>(ms) / 1000;
  const uint32_t data = frames * 4;
  std::string w;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) w.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  auto u16 = [&](uint16_t v) {
    w.push_back(static_cast<char>(v & 0xff));
    w.push_back(static_cast<char>(v >> 8));
  };
  w += "RIFF";
  u32(36 + data);
  w += "WAVEfmt ";
  u32(16);
  u16(1);  // PCM
  u16(2);
  u32(engine::kMixRate);
  u32(engine::kMixRate * 4);
  u16(4);
  u16(16);
  w += "data";
  u32(data);
  w.append(data, '\0');
  return w;
}

}  // namespace loomtest
