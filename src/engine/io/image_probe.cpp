/*
 * Finds an image's size by reading a few header bytes. PNG is tried first, at fixed offsets;
 * otherwise the JPEG segments are walked up to the frame header. Both pass their raw numbers
 * through one range check before a size is returned.
 */
#include "engine/io/image_probe.h"

#include <cstdint>

namespace engine {
namespace {

// Big-endian number of `n` bytes, at most 4; the caller has checked that they exist. Bytes 0x02
// 0x80 give 640.
std::uint32_t be(std::string_view b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

std::optional<ImageSize> sized(std::uint32_t w, std::uint32_t h) {
  // The upper bound keeps both values within int for the casts below.
  if (w == 0 || h == 0 || w > 1u << 30 || h > 1u << 30) return std::nullopt;
  return ImageSize{static_cast<int>(w), static_cast<int>(h)};
}

std::optional<ImageSize> png(std::string_view b) {
  // Signature, then the IHDR chunk: length, type, width, height.
  if (b.size() < 24 || b.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8) ||
      b.substr(12, 4) != "IHDR")
    return std::nullopt;
  return sized(be(b, 16, 4), be(b, 20, 4));
}

std::optional<ImageSize> jpeg(std::string_view b) {
  if (b.size() < 4 || static_cast<unsigned char>(b[0]) != 0xff ||
      static_cast<unsigned char>(b[1]) != 0xd8)
    return std::nullopt;
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    if (static_cast<unsigned char>(b[at]) != 0xff) return std::nullopt;
    const auto marker = static_cast<unsigned char>(b[at + 1]);
    if (marker == 0xff) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) {
      at += 2;
      continue;
    }
    if (marker == 0xd9 || marker == 0xda) return std::nullopt;  // no frame header before data
    const std::uint32_t length = be(b, at + 2, 2);
    if (length < 2) return std::nullopt;
    // C4, C8 and CC lie in the same range but are not frame headers.
    const bool frame =
        marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (frame) {
      if (at + 9 > b.size() || length < 7) return std::nullopt;
      // Height comes before width in a JPEG frame.
      return sized(be(b, at + 7, 2), be(b, at + 5, 2));
    }
    // The length counts its own two bytes but not the marker: 16 moves on by 18.
    at += 2 + length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ImageSize> probeImageSize(std::string_view bytes) {
  if (auto size = png(bytes)) return size;
  return jpeg(bytes);
}

}  // namespace engine
