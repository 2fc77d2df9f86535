// Square space art for a track: one of several compositions in the track's own colours, with its
// title lettered across the bottom.
#pragma once

#include <cstdint>
#include <string>

namespace musicgen {

struct JacketPlan {
  uint64_t seed = 1;
  std::string layout = "planet";  // the motif, one per track (jacket.cpp lists them)
  double hue = 0;                 // 0..1, the sky's colour
  std::string title;
  std::string fontFile;
};

bool writeJacket(const JacketPlan& plan, int size, const std::string& jpegPath);

}  // namespace musicgen
