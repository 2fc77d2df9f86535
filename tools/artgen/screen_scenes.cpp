// What each screen's sky holds besides stars, so no two screens open on the same picture.
#include <cmath>

#include "drawers.h"

namespace artgen {

// Loading: the stars drawn out into streaks, as if the ship were jumping.
void sceneWarp(cairo_t* cr, const Entry& e) {
  Rng rng(e.path + "#warp");
  const double cx = e.width / 2.0, cy = e.height * 0.42;
  for (int k = 0; k < 220; ++k) {
    const double a = rng.range(0, 2 * M_PI), r0 = rng.range(40, 260), r1 = r0 + rng.range(80, 520);
    const Colour c = (k % 3 ? pal::cyan : pal::violet).withAlpha(rng.range(0.15, 0.45));
    cairo_move_to(cr, cx + r0 * std::cos(a), cy + r0 * std::sin(a));
    cairo_line_to(cr, cx + r1 * std::cos(a), cy + r1 * std::sin(a));
    setColour(cr, c);
    cairo_set_line_width(cr, rng.range(1, 3));
    cairo_stroke(cr);
  }
  softDisc(cr, cx, cy, 120, pal::white.withAlpha(0.25));
}

// Logo: first light over the curve of a dark world at the bottom.
void sceneDawn(cairo_t* cr, const Entry& e) {
  const double r = e.width * 1.6, cx = e.width * 0.5, cy = e.height * 0.86 + r;
  softDisc(cr, cx, e.height * 0.86, 360, pal::cyan.withAlpha(0.35));
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  setColour(cr, hex(0x020308));
  cairo_fill(cr);
  cairo_arc(cr, cx, cy, r, M_PI * 1.3, M_PI * 1.7);
  glowStroke(cr, pal::cyan.withAlpha(0.9), 3, 14);
  cairo_new_path(cr);
  softDisc(cr, cx, e.height * 0.86, 60, pal::white.withAlpha(0.9));
}

// Title: a comet sweeping down across the upper sky on a long curved tail.
void sceneComet(cairo_t* cr, const Entry& e) {
  const double x0 = e.width * 0.82, y0 = e.height * 0.12;
  for (int k = 0; k < 16; ++k) {
    cairo_move_to(cr, x0, y0);
    cairo_curve_to(cr, x0 - 200, y0 + 40, 120, 320 + k * 6, -60, 520 + k * 10);
    setColour(cr, pal::magenta.withAlpha(0.05));
    cairo_set_line_width(cr, 8 + 6 * k);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
  }
  softDisc(cr, x0, y0, 70, pal::magenta.withAlpha(0.6));
  softDisc(cr, x0, y0, 18, pal::white);
}

// Language choice: a wire globe rising from the bottom, its meridians and parallels.
void sceneGlobe(cairo_t* cr, const Entry& e) {
  const double cx = e.width / 2.0, cy = e.height * 1.02, r = e.width * 0.62;
  softDisc(cr, cx, cy, r * 1.15, pal::cyan.withAlpha(0.18));
  cairo_set_line_width(cr, 2);
  for (int m = -4; m <= 4; ++m) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, std::max(0.02, std::cos(m * M_PI / 9)), 1.0);
    cairo_arc(cr, 0, 0, r, 0, 2 * M_PI);
    cairo_restore(cr);
    setColour(cr, pal::cyan.withAlpha(0.3));
    cairo_stroke(cr);
  }
  for (int p = 1; p < 6; ++p) {
    const double y = cy - r * std::sin(p * M_PI / 12), half = r * std::cos(p * M_PI / 12);
    cairo_move_to(cr, cx - half, y);
    cairo_line_to(cr, cx + half, y);
    setColour(cr, pal::cyan.withAlpha(0.25));
    cairo_stroke(cr);
  }
  cairo_arc(cr, cx, cy, r, M_PI, 2 * M_PI);
  glowStroke(cr, pal::cyan.withAlpha(0.6), 2.5, 10);
  cairo_new_path(cr);
}

// Mode select: three orbits crossing behind the three cards, each with its moon.
void sceneOrbits(cairo_t* cr, const Entry& e) {
  const double cx = e.width / 2.0, cy = e.height * 0.48;
  const Colour colours[] = {pal::cyan, pal::magenta, pal::gold};
  for (int k = 0; k < 3; ++k) {
    const double tilt = -0.5 + k * 0.5, rx = 300 + k * 40, ry = 110 + k * 30;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, tilt);
    cairo_scale(cr, 1.0, ry / rx);
    cairo_arc(cr, 0, 0, rx, 0, 2 * M_PI);
    cairo_restore(cr);
    glowStroke(cr, colours[k].withAlpha(0.35), 2, 8);
    cairo_new_path(cr);
    const double a = 0.8 + k * 2.1;
    const double x = rx * std::cos(a), y = ry * std::sin(a);
    const double px = cx + x * std::cos(tilt) - y * std::sin(tilt),
                 py = cy + x * std::sin(tilt) + y * std::cos(tilt);
    softDisc(cr, px, py, 30, colours[k].withAlpha(0.7));
    softDisc(cr, px, py, 9, pal::white);
  }
}

// Music select: rings of sound spreading from the top and a skyline of level bars below.
void sceneSound(cairo_t* cr, const Entry& e) {
  const double cx = e.width / 2.0;
  for (int k = 1; k <= 7; ++k) {
    cairo_arc(cr, cx, -80, 150.0 * k, 0, M_PI);
    setColour(cr, pal::violet.withAlpha(0.35 - 0.04 * k));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
  }
  Rng rng(e.path + "#bars");
  for (int b = 0; b < 24; ++b) {
    const double w = e.width / 24.0, h = 40 + 220 * std::pow(rng.next(), 1.5);
    verticalGradient(cr, b * w + 3, e.height - h, w - 6, h, pal::magenta.withAlpha(0.4),
                     pal::violet.withAlpha(0.05));
  }
}

// Credits: the galaxy's band seen edge-on, a dense river of stars and dust across the sky.
void sceneMilkyWay(cairo_t* cr, const Entry& e) {
  Rng rng(e.path + "#band");
  cairo_save(cr);
  cairo_translate(cr, e.width / 2.0, e.height / 2.0);
  cairo_rotate(cr, -1.05);
  for (int k = 0; k < 22; ++k)
    softDisc(cr, rng.range(-700, 700), rng.range(-70, 70), rng.range(140, 260),
             (k % 2 ? pal::violet : hex(0xffe2b0)).withAlpha(0.16));
  for (int s = 0; s < 1400; ++s) {
    const double x = rng.range(-760, 760), y = (rng.next() + rng.next() + rng.next() - 1.5) * 150;
    cairo_arc(cr, x, y, rng.range(0.4, 1.6), 0, 2 * M_PI);
    setColour(cr, pal::white.withAlpha(rng.range(0.3, 0.9)));
    cairo_fill(cr);
  }
  for (int d = 0; d < 6; ++d) {  // dark dust lanes along the band
    cairo_move_to(cr, -760, rng.range(-30, 30));
    cairo_curve_to(cr, -250, rng.range(-50, 50), 250, rng.range(-50, 50), 760, rng.range(-30, 30));
    setColour(cr, hex(0x03040c, 0.25));
    cairo_set_line_width(cr, rng.range(4, 12));
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

// Missions: a target sight closing on a far world, the destination of the next play.
void sceneTarget(cairo_t* cr, const Entry& e) {
  const double cx = e.width * 0.62, cy = e.height * 0.3;
  planet(cr, cx, cy, 70, hex(0xffc27a), hex(0x6a2a40), 4, false, 77);
  for (int k = 0; k < 3; ++k) {
    cairo_arc(cr, cx, cy, 120.0 + 70 * k, 0, 2 * M_PI);
    setColour(cr, pal::gold.withAlpha(0.4 - 0.1 * k));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
  }
  for (int q = 0; q < 4; ++q) {
    const double a = q * M_PI / 2;
    cairo_move_to(cr, cx + 100 * std::cos(a), cy + 100 * std::sin(a));
    cairo_line_to(cr, cx + 290 * std::cos(a), cy + 290 * std::sin(a));
  }
  glowStroke(cr, pal::gold.withAlpha(0.5), 2, 6);
  cairo_new_path(cr);
}

}  // namespace artgen
