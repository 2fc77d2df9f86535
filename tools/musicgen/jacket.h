// Square space art for a track: a planet, a nebula and stars, all from the seed.
#pragma once

#include <cstdint>
#include <string>

namespace musicgen {

bool writeJacket(uint64_t seed, int size, const std::string& jpegPath);

}  // namespace musicgen
