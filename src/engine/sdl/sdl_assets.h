// Images through SDL_image and text through SDL_ttf, decoded into CPU surfaces. Shared by the
// window and the headless backends so both draw the same pixels.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/assets.h"

struct _TTF_Font;
struct SDL_Surface;

namespace engine {

class SdlAssets : public Assets {
 public:
  SdlAssets();
  ~SdlAssets() override;

  BitmapPtr loadImage(const std::string& path) override;
  BitmapPtr loadOutsideImage(const std::string& path) override;
  std::string fitImageFile(const std::string& path, int maxSide) override;
  std::int64_t outsideImageBytes() override;
  void setOutsideImageBudget(std::int64_t bytes) override { outsideBudget_ = bytes; }
  BitmapPtr renderText(const TextStyle& style) override;
  double lineHeight(const std::string& font, double size) override;
  double textWidth(const std::string& font, double size, const std::string& text) override;
  BitmapPtr fromPixels(int width, int height, const uint32_t* argb) override;
  bool savePng(const Bitmap& bitmap, const std::string& path) override;

  // The characters of `text` (UTF-8) that `font` has no glyph for, in order; all of them when
  // the font does not open. Line breaks are not characters here.
  std::string missingGlyphs(const std::string& font, const std::string& text);

  // Font used by text nodes that name none.
  void setDefaultFont(const std::string& path) { defaultFont_ = path; }
  static SDL_Surface* surfaceOf(const Bitmap& bitmap);
  static BitmapPtr wrap(SDL_Surface* surface);  // takes ownership

 private:
  _TTF_Font* font(const std::string& path, int size);

  std::map<std::string, std::weak_ptr<const Bitmap>> images_;
  // Keyed by path, size and change time: a file replaced under its name is decoded again.
  std::map<std::string, std::weak_ptr<const Bitmap>> outside_;
  std::int64_t outsideBudget_ = kOutsideImageBudgetBytes;
  bool budgetReported_ = false;
  struct OpenFont {
    _TTF_Font* font = nullptr;
    int size = 0;  // the size the face is set to now
  };
  std::map<std::string, OpenFont> fonts_;
  std::map<std::string, bool> reported_;
  std::string defaultFont_;
};

// A font that ships with the system and covers Hangul, kana and kanji, if one is installed.
std::string findSystemCjkFont();

}  // namespace engine
