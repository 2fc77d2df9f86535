// Strict decoding of images that came from outside the game, scaled down as they are decoded,
// and encoding of surfaces into memory (so that files are written through files::writeFile).
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct SDL_Surface;

namespace engine {

struct DecodedImage {
  SDL_Surface* surface = nullptr;  // ARGB8888, owned by the caller; null on failure
  int sourceWidth = 0;             // the size the file holds
  int sourceHeight = 0;
  std::string problem;  // why there is no surface
};

// Decodes a JPEG or PNG held in `bytes`. Any fault the decoder reports, warnings included (a
// JPEG cut short decodes "successfully" into grey with only a warning), refuses the image.
// Neither side of the result exceeds `maxSide` (aspect kept): JPEGs are scaled inside the
// decoder, so a large one never costs its full size in pixels.
DecodedImage decodeImageFitted(std::string_view bytes, int maxSide);

enum class ImageFormat { Png, Jpeg };
// The encoded file, or absent when the encoder fails.
std::optional<std::string> encodeSurface(SDL_Surface* surface, ImageFormat format);

}  // namespace engine
