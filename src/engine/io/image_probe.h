// The pixel size of a PNG or JPEG from its header, without decoding it: enough to refuse an
// image too large to decode before any memory goes to its pixels.
#pragma once

#include <optional>
#include <string_view>

namespace engine {

struct ImageSize {
  int width = 0;
  int height = 0;
};

// Absent when `bytes` is neither a PNG nor a JPEG with a readable size.
std::optional<ImageSize> probeImageSize(std::string_view bytes);

}  // namespace engine
