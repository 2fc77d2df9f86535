#pragma once
#include <cairo.h>

#include <string>

namespace artgen {

// Writes an ARGB32 Cairo surface as straight-alpha RGBA PNG with no time or text chunks, so
// the same picture always gives the same bytes. Returns false when the file cannot be written.
bool writePng(cairo_surface_t* surface, const std::string& path);

}  // namespace artgen
