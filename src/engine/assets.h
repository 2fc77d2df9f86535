// Decoding of images and rendering of text into bitmaps, on the CPU. Both backends share one
// implementation (engine/sdl/sdl_assets.cpp); the display factories reach it through here.
#pragma once

#include <cstdint>
#include <string>

#include "engine/node.h"

namespace engine {

// Images that did not ship with the game (downloads, in the documents, caches or temporary
// directory) are decoded strictly, never larger than this a side, and all of them alive at once
// within a budget: a screen full of them costs a bounded amount whatever the server sent.
inline constexpr int kOutsideImageSide = 512;
inline constexpr std::int64_t kOutsideImageBudgetBytes = 48 << 20;

class Assets {
 public:
  virtual ~Assets() = default;
  // nullptr (with one log line) when the file is missing or unreadable.
  virtual BitmapPtr loadImage(const std::string& path) = 0;
  // An outside image: nullptr (logged) when it is missing, does not decode cleanly, or the
  // outside images alive now would pass their budget with it. Scaled down to kOutsideImageSide.
  virtual BitmapPtr loadOutsideImage(const std::string& path) = 0;
  // Checks that the image file at `path` decodes cleanly and, when it is larger than `maxSide`
  // a side, replaces it with a JPEG of that size, so that only the small form is ever kept.
  // Empty when the file is good (now), else why it is not.
  virtual std::string fitImageFile(const std::string& path, int maxSide) = 0;
  // Bytes of pixels of the outside images alive now, and their budget (tests make it small).
  virtual std::int64_t outsideImageBytes() = 0;
  virtual void setOutsideImageBudget(std::int64_t bytes) = 0;
  // nullptr when the font cannot be opened (logged once per font) or the text is empty.
  virtual BitmapPtr renderText(const TextStyle& style) = 0;
  // Line height of a font at a size, 0 when the font cannot be opened.
  virtual double lineHeight(const std::string& font, double size) = 0;
  // Width of one line of text as drawn, 0 when the font cannot be opened.
  virtual double textWidth(const std::string& font, double size, const std::string& text) = 0;
  // A bitmap from ARGB pixels (row-major, width × height), for art drawn in code.
  virtual BitmapPtr fromPixels(int width, int height, const uint32_t* argb) = 0;
  // Encodes a bitmap as PNG.
  virtual bool savePng(const Bitmap& bitmap, const std::string& path) = 0;
};

Assets& assets();
void setAssets(Assets* assets);

}  // namespace engine
