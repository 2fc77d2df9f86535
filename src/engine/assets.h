// Decoding of images and rendering of text into bitmaps, on the CPU. Both backends share one
// implementation (engine/sdl/sdl_assets.cpp); the display factories reach it through here.
#pragma once

#include <cstdint>
#include <string>

#include "engine/node.h"

namespace engine {

class Assets {
 public:
  virtual ~Assets() = default;
  // nullptr (with one log line) when the file is missing or unreadable.
  virtual BitmapPtr loadImage(const std::string& path) = 0;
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
