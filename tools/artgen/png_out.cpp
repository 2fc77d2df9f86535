/*
 * Writes a Cairo image surface to disk as an RGBA PNG, one row at a time. Each pixel is split out
 * of its 32-bit word, has its colours divided back by alpha, and goes into a row buffer that
 * libpng encodes. A libpng error jumps back to the setjmp branch, which frees the structs and
 * returns false.
 */
#include "png_out.h"

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace artgen {

bool writePng(cairo_surface_t* surface, const std::string& path) {
  // Finishes any pending drawing, since the pixels are read directly below.
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);

  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  // A failed first step leaves info null too, so one check covers both.
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Built before setjmp, so an error jump does not skip its destructor.
  std::vector<unsigned char> row(static_cast<size_t>(w) * 4);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.get());
  png_set_compression_level(png, 6);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) {
    // Rows are stride bytes apart, which may be more than w * 4.
    const auto* src = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      const uint32_t p = src[x];
      const unsigned a = p >> 24;
      unsigned r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      if (a != 0 && a != 255) {  // Cairo keeps colours premultiplied; PNG wants them straight
        // Adding a / 2 rounds to nearest: r 64 at alpha 128 gives 16384 / 128 = 128.
        r = (r * 255 + a / 2) / a;
        g = (g * 255 + a / 2) / a;
        b = (b * 255 + a / 2) / a;
      }
      unsigned char* d = &row[static_cast<size_t>(x) * 4];
      d[0] = static_cast<unsigned char>(r > 255 ? 255 : r);
      d[1] = static_cast<unsigned char>(g > 255 ? 255 : g);
      d[2] = static_cast<unsigned char>(b > 255 ? 255 : b);
      d[3] = static_cast<unsigned char>(a);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace artgen
