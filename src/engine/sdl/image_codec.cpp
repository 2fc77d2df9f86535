#include "engine/sdl/image_codec.h"

#include <SDL.h>
#include <SDL_image.h>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
#include <cstdio>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "engine/io/image_probe.h"

namespace engine {
namespace {

// Past this no image is decoded at all, whatever it is for.
constexpr int kMaxDecodeSide = 8192;

struct StrictJpegErrors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jpegFault(j_common_ptr info) {
  auto* errors = reinterpret_cast<StrictJpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// Level -1 is a warning: corrupt data, or the data ending early. Either means a damaged image.
void jpegMessage(j_common_ptr info, int level) {
  if (level < 0) jpegFault(info);
}

// The smallest size that is still at least `maxSide` on the long side, in the steps the decoder
// can scale by on its own (1/2, 1/4, 1/8).
unsigned jpegScaleDenominator(unsigned width, unsigned height, int maxSide) {
  const unsigned longSide = std::max(width, height);
  for (unsigned denom : {8u, 4u, 2u})
    if ((longSide + denom - 1) / denom >= static_cast<unsigned>(maxSide)) return denom;
  return 1;
}

// No C++ object with a destructor lives across the setjmp: the fault path jumps over frames.
SDL_Surface* decodeJpeg(const unsigned char* data, unsigned long size, int maxSide,
                        char (&problem)[JMSG_LENGTH_MAX]) {
  jpeg_decompress_struct info;
  StrictJpegErrors errors;
  info.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = jpegFault;
  errors.pub.emit_message = jpegMessage;
  errors.message[0] = '\0';
  SDL_Surface* volatile surface = nullptr;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    if (surface) SDL_FreeSurface(surface);
    std::snprintf(problem, sizeof problem, "%s", errors.message);
    return nullptr;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, size);
  jpeg_read_header(&info, TRUE);
  info.scale_num = 1;
  info.scale_denom = jpegScaleDenominator(info.image_width, info.image_height, maxSide);
  info.out_color_space = JCS_EXT_BGRA;  // ARGB8888 as laid out in little-endian memory
  jpeg_start_decompress(&info);
  surface = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(info.output_width),
                                           static_cast<int>(info.output_height), 32,
                                           SDL_PIXELFORMAT_ARGB8888);
  if (!surface) {
    std::snprintf(errors.message, sizeof errors.message, "out of memory");
    std::longjmp(errors.jump, 1);
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = static_cast<JSAMPROW>(surface->pixels) +
                   static_cast<std::size_t>(info.output_scanline) * surface->pitch;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return surface;
}

// Scales an ARGB8888 surface down so that neither side exceeds `maxSide`; takes `s`.
SDL_Surface* fitInside(SDL_Surface* s, int maxSide) {
  if (!s || (s->w <= maxSide && s->h <= maxSide)) return s;
  const double k = static_cast<double>(maxSide) / std::max(s->w, s->h);
  const int w = std::max(1, static_cast<int>(s->w * k + 0.5));
  const int h = std::max(1, static_cast<int>(s->h * k + 0.5));
  SDL_Surface* small = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (small && SDL_SoftStretchLinear(s, nullptr, small, nullptr) != 0) {
    SDL_FreeSurface(small);
    small = nullptr;
  }
  SDL_FreeSurface(s);
  return small;
}

std::string* sinkOf(SDL_RWops* ops) {
  return static_cast<std::string*>(ops->hidden.unknown.data1);
}

}  // namespace

DecodedImage decodeImageFitted(std::string_view bytes, int maxSide) {
  DecodedImage out;
  const std::optional<ImageSize> size = probeImageSize(bytes);
  if (!size) {
    out.problem = "not an image";
    return out;
  }
  out.sourceWidth = size->width;
  out.sourceHeight = size->height;
  if (size->width > kMaxDecodeSide || size->height > kMaxDecodeSide) {
    out.problem = "image too large to decode";
    return out;
  }
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  SDL_Surface* surface = nullptr;
  if (bytes.size() >= 2 && data[0] == 0xff && data[1] == 0xd8) {
    char problem[JMSG_LENGTH_MAX] = {};
    surface = decodeJpeg(data, static_cast<unsigned long>(bytes.size()), maxSide, problem);
    if (!surface) out.problem = std::string("does not decode: ") + problem;
  } else {
    // libpng reports a cut or damaged stream as an error, and SDL_image then returns nothing.
    SDL_RWops* in = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* raw = in ? IMG_LoadPNG_RW(in) : nullptr;
    if (in) SDL_RWclose(in);
    if (raw) {
      surface = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
      SDL_FreeSurface(raw);
    }
    if (!surface) out.problem = std::string("does not decode: ") + IMG_GetError();
  }
  out.surface = fitInside(surface, maxSide);
  if (surface && !out.surface) out.problem = "cannot scale";
  return out;
}

std::optional<std::string> encodeSurface(SDL_Surface* surface, ImageFormat format) {
  if (!surface) return std::nullopt;
  std::string data;
  SDL_RWops* ops = SDL_AllocRW();
  if (!ops) return std::nullopt;
  ops->type = SDL_RWOPS_UNKNOWN;
  ops->hidden.unknown.data1 = &data;
  ops->size = [](SDL_RWops* o) -> Sint64 { return static_cast<Sint64>(sinkOf(o)->size()); };
  ops->seek = [](SDL_RWops* o, Sint64 offset, int whence) -> Sint64 {
    // Only "where am I" is answered: the encoders write straight through.
    if (offset == 0 && whence != RW_SEEK_SET) return static_cast<Sint64>(sinkOf(o)->size());
    return -1;
  };
  ops->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
  ops->write = [](SDL_RWops* o, const void* from, size_t size, size_t count) -> size_t {
    sinkOf(o)->append(static_cast<const char*>(from), size * count);
    return count;
  };
  ops->close = [](SDL_RWops* o) -> int {
    SDL_FreeRW(o);
    return 0;
  };
  const int result = format == ImageFormat::Jpeg ? IMG_SaveJPG_RW(surface, ops, 1, 90)
                                                 : IMG_SavePNG_RW(surface, ops, 1);
  if (result != 0 || data.empty()) return std::nullopt;
  return data;
}

}  // namespace engine
