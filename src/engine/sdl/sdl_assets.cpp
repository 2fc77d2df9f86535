/*
 * Loads images, renders and measures text, and hands out the results as Bitmaps that own an
 * ARGB8888 surface. Image caches hold weak references, so a bitmap lives only as long as somebody
 * uses it, while fonts stay open until the object is destroyed. Images from outside go through the
 * strict decoder and count against a memory budget; game images take a simpler path. All text
 * calls share one open face per font file, which font() sets to the size asked for.
 */
#include "engine/sdl/sdl_assets.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>

#include <sys/stat.h>

#include "engine/io/files.h"
#include "engine/log.h"
#include "engine/sdl/image_codec.h"

namespace engine {
namespace {

// Incremented before use, so the first bitmap gets 1 and 0 remains the id of one that was never
// wrapped.
std::atomic<uint64_t> gBitmapIds{0};

}  // namespace

SdlAssets::SdlAssets() {
  if (!TTF_WasInit()) TTF_Init();
  IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
  setAssets(this);
}

SdlAssets::~SdlAssets() {
  for (auto& [path, open] : fonts_)
    if (open.font) TTF_CloseFont(open.font);
  // Only clears the registration if no other assets object has taken its place.
  if (&assets() == this) setAssets(nullptr);
}

SDL_Surface* SdlAssets::surfaceOf(const Bitmap& bitmap) {
  return static_cast<SDL_Surface*>(bitmap.native.get());
}

// Takes ownership of the surface, which is freed with the last reference to `native`. Null passes
// through, so callers can hand over a failed conversion.
BitmapPtr SdlAssets::wrap(SDL_Surface* surface) {
  if (!surface) return nullptr;
  auto b = std::make_shared<Bitmap>();
  b->width = surface->w;
  b->height = surface->h;
  b->id = ++gBitmapIds;
  b->native = std::shared_ptr<void>(surface,
                                    [](void* s) { SDL_FreeSurface(static_cast<SDL_Surface*>(s)); });
  return b;
}

BitmapPtr SdlAssets::loadImage(const std::string& path) {
  if (auto it = images_.find(path); it != images_.end())
    if (auto live = it->second.lock()) return live;
  // Checked first: the decoder would block on a FIFO and read a folder as an error anyway.
  SDL_Surface* raw = files::isReadableFile(path) ? IMG_Load(path.c_str()) : nullptr;
  if (!raw) {
    log("Image not found: " + path);
    return nullptr;
  }
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  BitmapPtr b = wrap(rgba);
  // Replaces an expired entry under the same path, if there is one.
  if (b) images_[path] = b;
  return b;
}

namespace {

std::int64_t pixelBytes(const Bitmap& b) {
  // Widened before multiplying, so the product is computed in 64 bits; 1024 by 512 pixels come to
  // 2097152 bytes.
  return static_cast<std::int64_t>(b.width) * b.height * 4;
}

}  // namespace

// Counts only bitmaps still in use and drops the expired entries on the way, so memory given back
// is available again at the next load.
std::int64_t SdlAssets::outsideImageBytes() {
  std::int64_t total = 0;
  for (auto it = outside_.begin(); it != outside_.end();) {
    if (auto live = it->second.lock()) {
      total += pixelBytes(*live);
      ++it;
    } else {
      it = outside_.erase(it);
    }
  }
  return total;
}

BitmapPtr SdlAssets::loadOutsideImage(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    log("Image not found: " + path);
    return nullptr;
  }
  // Size and modification time are part of the key, so a file rewritten under the same path is
  // decoded anew instead of served from the cache.
  const std::string key = path + "|" + std::to_string(st.st_size) + "|" +
                          std::to_string(st.st_mtim.tv_sec) + "." +
                          std::to_string(st.st_mtim.tv_nsec);
  if (auto it = outside_.find(key); it != outside_.end())
    if (auto live = it->second.lock()) return live;
  const auto bytes = files::readFile(path);
  if (!bytes) {
    log("Image not found: " + path);
    return nullptr;
  }
  DecodedImage decoded = decodeImageFitted(*bytes, kOutsideImageSide);
  if (!decoded.surface) {
    log("Image refused: " + path + " (" + decoded.problem + ")");
    return nullptr;
  }
  const std::int64_t cost = static_cast<std::int64_t>(decoded.surface->w) * decoded.surface->h * 4;
  // The cost is known only after decoding, so a refused surface has to be freed here, before any
  // Bitmap owns it.
  if (outsideImageBytes() + cost > outsideBudget_) {
    SDL_FreeSurface(decoded.surface);
    if (!budgetReported_) log("Image memory budget reached, not shown: " + path);
    // Logged once per shortage; the next image that fits arms the message again.
    budgetReported_ = true;
    return nullptr;
  }
  budgetReported_ = false;
  BitmapPtr b = wrap(decoded.surface);
  if (b) outside_[key] = b;
  return b;
}

// Returns an empty string on success. An image already small enough is still decoded, which proves
// it readable, but its file is left untouched.
std::string SdlAssets::fitImageFile(const std::string& path, int maxSide) {
  const auto bytes = files::readFile(path);
  if (!bytes) return "unreadable";
  DecodedImage decoded = decodeImageFitted(*bytes, maxSide);
  if (!decoded.surface) return decoded.problem;
  std::string problem;
  // Compares the size in the file, because the decoded surface has already been fitted. The
  // smaller form is written as JPEG under the same path, whatever the format was before.
  if (decoded.sourceWidth > maxSide || decoded.sourceHeight > maxSide) {
    const auto small = encodeSurface(decoded.surface, ImageFormat::Jpeg);
    if (!small || !files::writeFile(path, *small)) problem = "cannot store its smaller form";
  }
  SDL_FreeSurface(decoded.surface);
  return problem;
}

_TTF_Font* SdlAssets::font(const std::string& requested, int size) {
  const std::string& path = requested.empty() ? defaultFont_ : requested;
  // One open face per font file, resized on demand: each face of the CJK fonts holds about a
  // megabyte of tables, and the screens ask for some twenty sizes.
  if (auto it = fonts_.find(path); it != fonts_.end()) {
    OpenFont& open = it->second;
    // The face is shared, so a pointer returned earlier changes size too; finish with one size
    // before asking for another. The recorded size moves only when the change succeeds.
    if (open.font && open.size != size && TTF_SetFontSize(open.font, size) == 0) open.size = size;
    return open.font;
  }
  TTF_Font* f = path.empty() ? nullptr : TTF_OpenFont(path.c_str(), size);
  if (!f && !reported_[path]) {
    reported_[path] = true;
    log("Font not found: " + (path.empty() ? std::string("(no default font)") : path));
  }
  if (f) TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
  // A failed open is stored as well, so later requests for that path get null without trying the
  // file again.
  fonts_[path] = {f, size};
  return f;
}

double SdlAssets::lineHeight(const std::string& fontPath, double size) {
  TTF_Font* f = font(fontPath, std::max(1, static_cast<int>(std::lround(size))));
  return f ? TTF_FontLineSkip(f) : 0;
}

double SdlAssets::textWidth(const std::string& fontPath, double size, const std::string& text) {
  TTF_Font* f = font(fontPath, std::max(1, static_cast<int>(std::lround(size))));
  int w = 0, h = 0;
  if (!f || text.empty() || TTF_SizeUTF8(f, text.c_str(), &w, &h) != 0) return 0;
  return w;
}

std::string SdlAssets::missingGlyphs(const std::string& fontPath, const std::string& text) {
  TTF_Font* f = font(fontPath, 20);
  std::string missing;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte tells the length of the UTF-8 sequence. For C3 A9, C3 >> 5 is 6, so n is 2;
    // the mask 0x1F leaves 3, and (3 << 6) | 0x29 gives U+00E9.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the text is shortened to the bytes that are there.
    n = std::min(n, text.size() - i);
    Uint32 cp = n == 1 ? c : c & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    // Without a font everything but line breaks is reported; a character that occurs twice is
    // listed twice.
    if (cp != '\n' && (!f || !TTF_GlyphIsProvided32(f, cp))) missing += text.substr(i, n);
    i += n;
  }
  return missing;
}

BitmapPtr SdlAssets::renderText(const TextStyle& style) {
  if (style.text.empty()) return nullptr;
  TTF_Font* f = font(style.font, std::max(1, static_cast<int>(std::lround(style.fontSize))));
  if (!f) return nullptr;
  int align = style.align == TextAlign::Center  ? TTF_WRAPPED_ALIGN_CENTER
              : style.align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                : TTF_WRAPPED_ALIGN_LEFT;
  TTF_SetFontWrappedAlign(f, align);
  // White, so that the node's fill can tint the text to any colour.
  SDL_Color white{255, 255, 255, 255};
  // With a wrap width of 0 SDL_ttf breaks only at line breaks in the text.
  const int wrapWidth = style.width > 0 ? static_cast<int>(style.width) : 0;
  SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(f, style.text.c_str(), white, wrapWidth);
  if (!s) return nullptr;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(s);
  if (!rgba) return nullptr;
  if (wrapWidth > 0 && rgba->w != wrapWidth) {
    // A text with a width is that wide; its lines sit inside by the alignment.
    SDL_Surface* boxed =
        SDL_CreateRGBSurfaceWithFormat(0, wrapWidth, rgba->h, 32, SDL_PIXELFORMAT_ARGB8888);
    // If the box cannot be made, the narrower surface is used as it is.
    if (boxed) {
      SDL_FillRect(boxed, nullptr, 0);
      // Copies colour and alpha unchanged; blending onto the transparent box would alter the soft
      // edges.
      SDL_SetSurfaceBlendMode(rgba, SDL_BLENDMODE_NONE);
      // A text 120 wide in a box of 200 starts at 40 when centred and at 80 when aligned right.
      int x = align == TTF_WRAPPED_ALIGN_CENTER  ? (wrapWidth - rgba->w) / 2
              : align == TTF_WRAPPED_ALIGN_RIGHT ? wrapWidth - rgba->w
                                                 : 0;
      SDL_Rect dst{std::max(0, x), 0, rgba->w, rgba->h};
      SDL_BlitSurface(rgba, nullptr, boxed, &dst);
      SDL_FreeSurface(rgba);
      rgba = boxed;
    }
  }
  return wrap(rgba);
}

BitmapPtr SdlAssets::fromPixels(int width, int height, const uint32_t* argb) {
  if (width <= 0 || height <= 0 || !argb) return nullptr;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  // Copied row by row, because the surface's pitch may be larger than width * 4.
  for (int y = 0; y < height; ++y)
    std::copy(argb + static_cast<size_t>(y) * width, argb + static_cast<size_t>(y + 1) * width,
              reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch));
  return wrap(s);
}

bool SdlAssets::savePng(const Bitmap& bitmap, const std::string& path) {
  // Encoded in memory first, so an encoder failure never touches the file at `path`.
  const auto png = encodeSurface(surfaceOf(bitmap), ImageFormat::Png);
  return png && files::writeFile(path, *png);
}

std::string findSystemCjkFont() {
  const char* candidates[] = {
      "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
      "/usr/share/fonts/opentype/noto/NotoSansCJK-Medium.ttc",
      "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
  };
  std::error_code ec;
  // The first font that exists wins, so the order is the preference; empty when none is installed.
  for (const char* c : candidates)
    if (std::filesystem::exists(c, ec)) return c;
  return {};
}

}  // namespace engine
