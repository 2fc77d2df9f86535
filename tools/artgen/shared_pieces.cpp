/*
 * Lays out frames, backdrops, label plates and buttons from an entry's dimensions, leaving the
 * painting to the shared drawing helpers or a callback.
 */
#include <cmath>

#include "drawers.h"

namespace artgen {

// Fills cells left to right, then down: with four columns, frame 5 lands in column 1, row 1. The
// callback draws from (0, 0), clipped to its cell, with progress from 0 to 1. The entry must be at
// least one frame wide, or cols is zero.
void eachFrame(cairo_t* cr, const Entry& e,
               const std::function<void(cairo_t*, int, double)>& draw) {
  const int cols = e.width / e.frameWidth;
  for (int i = 0; i < e.frames; ++i) {
    cairo_save(cr);
    cairo_translate(cr, (i % cols) * e.frameWidth, (i / cols) * e.frameHeight);
    cairo_rectangle(cr, 0, 0, e.frameWidth, e.frameHeight);
    cairo_clip(cr);
    draw(cr, i, e.frames > 1 ? static_cast<double>(i) / (e.frames - 1) : 0.0);
    cairo_restore(cr);
  }
}

void screenBackground(cairo_t* cr, const Entry& e, const Colour& top, const Colour& bottom,
                      int nebulae, int stars) {
  Rng rng(e.path);
  spaceBackground(cr, e.width, e.height, rng, top, bottom, nebulae, stars);
}

void labelPlate(cairo_t* cr, const Entry& e, const std::string& label, const Colour& rim,
                double size, Font f) {
  // Caps the radius at half the inset height: 16 for a 40-pixel plate.
  panel(cr, 4, 4, e.width - 8, e.height - 8, std::min(24.0, e.height / 2.0 - 4), rim);
  if (!label.empty()) text(cr, f, size, label, e.width / 2.0, e.height / 2.0, pal::white, 6, rim);
}

void buttonPicture(cairo_t* cr, const Entry& e, const std::string& label, const Colour& a,
                   const Colour& b, double size) {
  if (size <= 0) size = e.height * 0.3;
  pillButton(cr, 0, 0, e.width, e.height, a, b, label, size);
}

}  // namespace artgen
