#include "jacket.h"

#include <SDL.h>
#include <SDL_image.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cctype>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "jacket_paint.h"
#include "rng.h"

namespace musicgen {
namespace {

using namespace jacketpaint;

// A dark sky reads well from teal through blue, violet and red to orange; on the plain colour
// wheel green and olive take a third of the circle and would give a third of the jackets a
// green sky. Track hues are spread over the good arc instead, starting at a sea green.
double skyHue(double h) {
  h -= std::floor(h);
  const double out = 0.40 + h * 0.69;
  return out - std::floor(out);
}

void drawNebula(cairo_t* cr, Rng& rng, int size, double baseHue) {
  cairo_set_operator(cr, CAIRO_OPERATOR_SCREEN);
  for (int i = 0; i < 9; ++i) {
    double x = rng.range(0, size), y = rng.range(0, size), r = rng.range(size * 0.15, size * 0.5);
    Rgb c = hue(baseHue + rng.range(-0.12, 0.18), rng.range(0.5, 0.9), rng.range(0.5, 1.0));
    cairo_pattern_t* p = cairo_pattern_create_radial(x, y, 0, x, y, r);
    cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, rng.range(0.25, 0.45));
    cairo_pattern_add_color_stop_rgba(p, 0.6, c.r, c.g, c.b, 0.08);
    cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, 0);
    cairo_set_source(cr, p);
    cairo_arc(cr, x, y, r, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  }
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

void drawStars(cairo_t* cr, Rng& rng, int size) {
  for (int i = 0; i < 420; ++i) {
    double x = rng.range(0, size), y = rng.range(0, size);
    double r = 0.3 + std::pow(rng.uniform(), 4) * 1.6;
    cairo_set_source_rgba(cr, 1, 1, rng.range(0.85, 1.0), rng.range(0.35, 1.0));
    cairo_arc(cr, x, y, r, 0, 2 * kPi);
    cairo_fill(cr);
  }
  for (int i = 0; i < 7; ++i) {
    double x = rng.range(0, size), y = rng.range(0, size), r = rng.range(6, 16);
    cairo_pattern_t* glow = cairo_pattern_create_radial(x, y, 0, x, y, r);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 1, 1, 0.9);
    cairo_pattern_add_color_stop_rgba(glow, 1, 0.7, 0.8, 1, 0);
    cairo_set_source(cr, glow);
    cairo_arc(cr, x, y, r, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.6);
    cairo_set_line_width(cr, 1.0);
    cairo_move_to(cr, x - r * 2, y);
    cairo_line_to(cr, x + r * 2, y);
    cairo_move_to(cr, x, y - r * 2);
    cairo_line_to(cr, x, y + r * 2);
    cairo_stroke(cr);
  }
}

void drawPlanet(cairo_t* cr, Rng& rng, int size, double baseHue) {
  double r = rng.range(size * 0.16, size * 0.3);
  double x = rng.range(r + size * 0.08, size - r - size * 0.08);
  double y = rng.range(r + size * 0.08, size - r - size * 0.08);
  Rgb c = hue(baseHue + rng.range(0.3, 0.7), rng.range(0.35, 0.7), 0.95);
  // Atmosphere glow.
  cairo_pattern_t* glow = cairo_pattern_create_radial(x, y, r * 0.9, x, y, r * 1.35);
  cairo_pattern_add_color_stop_rgba(glow, 0, c.r, c.g, c.b, 0.45);
  cairo_pattern_add_color_stop_rgba(glow, 1, c.r, c.g, c.b, 0);
  cairo_set_source(cr, glow);
  cairo_arc(cr, x, y, r * 1.35, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_pattern_destroy(glow);
  // Lit body with bands.
  double lx = x - r * 0.45, ly = y - r * 0.45;
  cairo_pattern_t* body = cairo_pattern_create_radial(lx, ly, r * 0.1, x, y, r * 1.05);
  cairo_pattern_add_color_stop_rgb(body, 0, std::min(1.0, c.r + 0.3), std::min(1.0, c.g + 0.3),
                                   std::min(1.0, c.b + 0.3));
  cairo_pattern_add_color_stop_rgb(body, 0.7, c.r * 0.55, c.g * 0.55, c.b * 0.6);
  cairo_pattern_add_color_stop_rgb(body, 1, c.r * 0.12, c.g * 0.12, c.b * 0.18);
  cairo_set_source(cr, body);
  cairo_arc(cr, x, y, r, 0, 2 * kPi);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(body);
  cairo_save(cr);
  cairo_clip(cr);
  int bands = 3 + rng.below(5);
  for (int i = 0; i < bands; ++i) {
    double by = y - r + rng.range(0, 2 * r);
    cairo_set_source_rgba(cr, 1, 1, 1, rng.range(0.04, 0.12));
    cairo_rectangle(cr, x - r, by, 2 * r, rng.range(r * 0.04, r * 0.18));
    cairo_fill(cr);
  }
  cairo_restore(cr);
  // A ring on some planets.
  if (rng.chance(0.6)) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, rng.range(-0.6, 0.6));
    cairo_scale(cr, 1.0, rng.range(0.18, 0.32));
    Rgb rc = hue(baseHue + rng.range(0.0, 0.3), 0.3, 1.0);
    cairo_set_line_width(cr, r * 0.12);
    cairo_set_source_rgba(cr, rc.r, rc.g, rc.b, 0.55);
    cairo_arc(cr, 0, 0, r * 1.6, 0, 2 * kPi);
    cairo_stroke(cr);
    cairo_set_line_width(cr, r * 0.04);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
    cairo_arc(cr, 0, 0, r * 1.85, 0, 2 * kPi);
    cairo_stroke(cr);
    cairo_restore(cr);
  }
  // A small moon.
  double mx = x + r * rng.range(1.4, 2.0) * (rng.chance(0.5) ? 1 : -1);
  double my = y + r * rng.range(-1.2, 1.2), mr = r * rng.range(0.12, 0.22);
  cairo_pattern_t* moon = cairo_pattern_create_radial(mx - mr * 0.4, my - mr * 0.4, 0, mx, my, mr);
  cairo_pattern_add_color_stop_rgb(moon, 0, 0.95, 0.95, 0.92);
  cairo_pattern_add_color_stop_rgb(moon, 1, 0.25, 0.25, 0.3);
  cairo_set_source(cr, moon);
  cairo_arc(cr, mx, my, mr, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_pattern_destroy(moon);
}

// A giant world filling the lower half, seen from its shadowed side, with a sun on the rim.
void drawHorizon(cairo_t* cr, Rng& rng, int size, double h) {
  const double r = size * 1.1, cx = size * rng.range(0.3, 0.7), cy = size * 1.55;
  Rgb land = hue(h + 0.5, 0.55, 0.55), glow = hue(h + 0.08, 0.6, 1.0);
  radial(cr, cx, cy, r * 1.12, glow, 0.0, 0.0);
  cairo_pattern_t* rim = cairo_pattern_create_radial(cx, cy, r * 0.96, cx, cy, r * 1.1);
  cairo_pattern_add_color_stop_rgba(rim, 0, glow.r, glow.g, glow.b, 0.9);
  cairo_pattern_add_color_stop_rgba(rim, 1, glow.r, glow.g, glow.b, 0);
  cairo_set_source(cr, rim);
  cairo_arc(cr, cx, cy, r * 1.1, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_pattern_destroy(rim);
  cairo_pattern_t* body = cairo_pattern_create_linear(0, cy - r, 0, cy - r * 0.6);
  cairo_pattern_add_color_stop_rgb(body, 0, land.r, land.g, land.b);
  cairo_pattern_add_color_stop_rgb(body, 1, land.r * 0.1, land.g * 0.1, land.b * 0.15);
  cairo_set_source(cr, body);
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_pattern_destroy(body);
  const double sx = cx + rng.range(-0.25, 0.25) * size, sy = cy - r;
  radial(cr, sx, sy, size * 0.28, hue(h + 0.1, 0.3, 1.0), 0.95, 0.0);
  radial(cr, sx, sy, size * 0.06, Rgb{1, 1, 1}, 1.0, 0.0);
}

// A bright comet crossing the frame on a long curved tail.
void drawComet(cairo_t* cr, Rng& rng, int size, double h) {
  const double x0 = size * rng.range(0.62, 0.8), y0 = size * rng.range(0.2, 0.35);
  const double x1 = -size * 0.1, y1 = size * rng.range(0.7, 0.95);
  Rgb tail = hue(h + 0.45, 0.6, 1.0);
  for (int k = 0; k < 14; ++k) {
    double w = size * (0.012 + 0.01 * k);
    cairo_move_to(cr, x0, y0);
    cairo_curve_to(cr, x0 - size * 0.25, y0 + size * 0.05, x1 + size * 0.2, y1 - size * 0.1, x1,
                   y1 + k * 4);
    cairo_set_line_width(cr, w);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_source_rgba(cr, tail.r, tail.g, tail.b, 0.09);
    cairo_stroke(cr);
  }
  radial(cr, x0, y0, size * 0.12, tail, 0.9, 0.0);
  radial(cr, x0, y0, size * 0.025, Rgb{1, 1, 1}, 1.0, 0.2);
}

// A spiral galaxy turned towards the viewer.
void drawGalaxy(cairo_t* cr, Rng& rng, int size, double h) {
  const double cx = size * rng.range(0.4, 0.6), cy = size * rng.range(0.35, 0.5);
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, rng.range(0, kPi));
  cairo_scale(cr, 1.0, rng.range(0.45, 0.7));
  Rgb arm = hue(h + 0.55, 0.55, 1.0);
  for (int i = 0; i < 900; ++i) {
    double t = rng.range(0, 3.2 * kPi), armOff = rng.below(2) * kPi;
    double rr = size * 0.045 * std::exp(0.22 * t) + rng.range(-8, 8);
    double x = rr * std::cos(t + armOff), y = rr * std::sin(t + armOff);
    cairo_set_source_rgba(cr, arm.r, arm.g, arm.b, rng.range(0.15, 0.5));
    cairo_arc(cr, x, y, rng.range(0.8, 3.0), 0, 2 * kPi);
    cairo_fill(cr);
  }
  radial(cr, 0, 0, size * 0.16, hue(h + 0.12, 0.35, 1.0), 0.95, 0.0);
  cairo_restore(cr);
}

// An eclipse: a black disc and its corona.
void drawEclipse(cairo_t* cr, Rng& rng, int size, double h) {
  const double cx = size * rng.range(0.3, 0.7), cy = size * rng.range(0.28, 0.5),
               r = size * rng.range(0.12, 0.24);
  Rgb corona = hue(h + 0.5, 0.5, 1.0);
  for (int k = 0; k < 48; ++k) {
    double a = k * 2 * kPi / 48 + rng.range(-0.05, 0.05), len = r * rng.range(1.3, 2.1);
    cairo_move_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
    cairo_line_to(cr, cx + len * std::cos(a), cy + len * std::sin(a));
    cairo_set_line_width(cr, rng.range(2, 7));
    cairo_set_source_rgba(cr, corona.r, corona.g, corona.b, 0.18);
    cairo_stroke(cr);
  }
  radial(cr, cx, cy, r * 1.6, corona, 0.8, 0.0);
  const bool disc = rng.chance(0.6);  // a hole with a glowing accretion disc, or a bare eclipse
  const double tilt = rng.range(-0.5, 0.5);
  auto discHalf = [&](double a0, double a1) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, tilt);
    cairo_scale(cr, 1.0, 0.22);
    for (int k = 0; k < 5; ++k) {
      Rgb c = hue(h + 0.45 + k * 0.03, 0.5 - k * 0.08, 1.0);
      cairo_set_line_width(cr, r * (0.5 - k * 0.08));
      cairo_set_source_rgba(cr, c.r, c.g, c.b, 0.25 + k * 0.12);
      cairo_arc(cr, 0, 0, r * 2.0, a0, a1);
      cairo_stroke(cr);
    }
    cairo_restore(cr);
  };
  if (disc) discHalf(kPi, 2 * kPi);
  cairo_set_source_rgb(cr, 0.01, 0.01, 0.02);
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
  cairo_fill(cr);
  if (disc)
    discHalf(0, kPi);
  else
    radial(cr, cx + r * 0.7, cy - r * 0.7, r * 0.18, Rgb{1, 1, 1}, 1.0, 0.0);
}

// A shower of meteors crossing the frame in parallel, one of them bright.
void drawMeteors(cairo_t* cr, Rng& rng, int size, double h) {
  const double angle = rng.range(0.45, 0.8);
  const double dx = std::cos(angle), dy = std::sin(angle);
  Rgb c = hue(h + 0.5, 0.45, 1.0);
  for (int i = 0; i < 22; ++i) {
    const double x = rng.range(0.1, 1.1) * size, y = rng.range(-0.1, 0.6) * size;
    const double len = size * (i == 0 ? 0.5 : rng.range(0.18, 0.42)),
                 bright = i == 0 ? 1.0 : rng.range(0.55, 0.95);
    cairo_pattern_t* p = cairo_pattern_create_linear(x, y, x - dx * len, y + dy * len);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, bright);
    cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, 0);
    cairo_set_source(cr, p);
    cairo_set_line_width(cr, i == 0 ? 8 : rng.range(1.8, 4.0));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x - dx * len, y + dy * len);
    cairo_stroke(cr);
    cairo_pattern_destroy(p);
    if (i == 0) radial(cr, x, y, size * 0.07, c, 1.0, 0.0);
  }
}

// A galaxy seen edge on: a thin bright disc with a dark dust lane and a glowing bulge.
void drawEdgeOnGalaxy(cairo_t* cr, Rng& rng, int size, double h) {
  const double cx = size * rng.range(0.4, 0.6), cy = size * rng.range(0.3, 0.38);
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, rng.range(0.55, 0.8) * (rng.uniform() < 0.5 ? -1 : 1));  // a steep slash
  Rgb disc = hue(h + 0.55, 0.4, 1.0);
  cairo_save(cr);
  cairo_scale(cr, 1.0, 0.13);
  radial(cr, 0, 0, size * 0.5, disc, 1.0, 0.0);
  radial(cr, 0, 0, size * 0.3, Rgb{1, 1, 1}, 0.6, 0.0);
  cairo_restore(cr);
  for (int i = 0; i < 260; ++i) {  // its stars, thick towards the middle
    const double t = rng.range(-1, 1), x = t * std::abs(t) * size * 0.45,
                 y = rng.range(-1, 1) * size * 0.035 * (1 - std::abs(t));
    cairo_set_source_rgba(cr, disc.r, disc.g, disc.b, rng.range(0.3, 0.8));
    cairo_arc(cr, x, y, rng.range(0.6, 1.8), 0, 2 * kPi);
    cairo_fill(cr);
  }
  radial(cr, 0, 0, size * 0.12, hue(h + 0.1, 0.3, 1.0), 0.95, 0.0);
  cairo_set_source_rgba(cr, 0.02, 0.01, 0.03, 0.75);
  cairo_save(cr);
  cairo_scale(cr, 1.0, 0.018);
  cairo_arc(cr, 0, 0, size * 0.4, 0, 2 * kPi);
  cairo_restore(cr);
  cairo_fill(cr);
  cairo_restore(cr);
}

// A world in the upper frame lit from behind: a thin bright crescent around a dark disc.
void drawCrescent(cairo_t* cr, Rng& rng, int size, double h) {
  const double r = size * rng.range(0.4, 0.48), cx = size * rng.range(0.62, 0.72),
               cy = size * rng.range(0.3, 0.38);
  Rgb light = hue(h + 0.48, 0.45, 1.0), land = hue(h + 0.5, 0.5, 0.6);
  radial(cr, cx - r * 0.3, cy, r * 1.35, light, 0.55, 0.0);
  cairo_pattern_t* day = cairo_pattern_create_linear(cx - r, cy, cx + r * 0.2, cy);
  cairo_pattern_add_color_stop_rgb(day, 0, std::min(1.0, land.r + 0.35),
                                   std::min(1.0, land.g + 0.35), std::min(1.0, land.b + 0.35));
  cairo_pattern_add_color_stop_rgb(day, 1, land.r * 0.4, land.g * 0.4, land.b * 0.45);
  cairo_set_source(cr, day);
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_pattern_destroy(day);
  cairo_set_source_rgb(cr, 0.02, 0.02, 0.04);  // the night side, leaving a thick crescent
  cairo_arc(cr, cx + r * 0.3, cy - r * 0.06, r * 0.98, 0, 2 * kPi);
  cairo_fill(cr);
}

// The title in letters across the lower part, on a band that keeps it legible.
// A ringed giant cut by the frame's edge: bands across its face, the ring tilted in front.
void drawRings(cairo_t* cr, Rng& rng, int size, double h) {
  const double r = size * rng.range(0.3, 0.4), cx = size * rng.range(0.62, 0.78),
               cy = size * rng.range(0.3, 0.45), tilt = rng.range(-0.45, -0.2);
  Rgb body = hue(h + 0.08, 0.45, 0.85), ring = hue(h + 0.55, 0.3, 1.0);
  auto ringHalf = [&](double a0, double a1) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, tilt);
    cairo_scale(cr, 1.0, 0.18);
    for (int k = 0; k < 6; ++k) {
      cairo_set_line_width(cr, r * 0.09);
      cairo_set_source_rgba(cr, ring.r, ring.g, ring.b, 0.25 + 0.1 * (k % 3));
      cairo_arc(cr, 0, 0, r * (1.35 + 0.1 * k), a0, a1);
      cairo_stroke(cr);
    }
    cairo_restore(cr);
  };
  ringHalf(kPi, 2 * kPi);
  cairo_save(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, body.r * 0.5, body.g * 0.5, body.b * 0.5);
  cairo_paint(cr);
  for (int b = 0; b < 9; ++b) {  // cloud bands
    Rgb c = hue(h + 0.08 + rng.range(-0.04, 0.04), 0.5, rng.range(0.55, 0.95));
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, tilt);
    cairo_rectangle(cr, -r, -r + b * 2 * r / 9, 2 * r, r * rng.range(0.08, 0.2));
    cairo_restore(cr);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, 0.7);
    cairo_fill(cr);
  }
  cairo_pattern_t* shade =
      cairo_pattern_create_radial(cx - r * 0.4, cy - r * 0.4, r * 0.2, cx, cy, r);
  cairo_pattern_add_color_stop_rgba(shade, 0, 0, 0, 0, 0);
  cairo_pattern_add_color_stop_rgba(shade, 1, 0, 0, 0, 0.75);
  cairo_set_source(cr, shade);
  cairo_paint(cr);
  cairo_pattern_destroy(shade);
  cairo_restore(cr);
  ringHalf(0, kPi);
}

// A field of tumbling rocks rushing at the viewer from a far point, big ones in front.
void drawAsteroids(cairo_t* cr, Rng& rng, int size, double h) {
  const double vx = size * rng.range(0.3, 0.7), vy = size * rng.range(0.25, 0.45);
  radial(cr, vx, vy, size * 0.25, hue(h + 0.5, 0.4, 1.0), 0.5, 0.0);
  for (int k = 0; k < 34; ++k) {
    const double depth = double(k + 1) / 34;  // far to near
    const double a = rng.range(0, 2 * kPi), dist = size * (0.05 + 0.65 * depth);
    const double x = vx + dist * std::cos(a), y = vy + dist * std::sin(a) * 0.8;
    const double r = size * (0.01 + 0.11 * depth * depth) * rng.range(0.7, 1.3);
    Rgb c = hue(h + 0.05, 0.3, 0.35 + 0.55 * depth);
    const int sides = 7 + rng.below(4);
    for (int i = 0; i <= sides; ++i) {
      const double t = i * 2 * kPi / sides, rr = r * rng.range(0.7, 1.15);
      (i ? cairo_line_to : cairo_move_to)(cr, x + rr * std::cos(t), y + rr * std::sin(t));
    }
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_fill_preserve(cr);
    Rgb lit = hue(h + 0.5, 0.3, 1.0);
    cairo_set_source_rgba(cr, lit.r, lit.g, lit.b, 0.35 * depth);
    cairo_set_line_width(cr, 1 + 2 * depth);
    cairo_stroke(cr);
  }
}

// A spinning neutron star: two beams sweeping out of a point of light, pulses ringing around it.
void drawPulsar(cairo_t* cr, Rng& rng, int size, double h) {
  const double cx = size * rng.range(0.35, 0.65), cy = size * rng.range(0.3, 0.45);
  const double a = rng.range(0.4, 1.1), spread = 0.12;
  Rgb beam = hue(h + 0.5, 0.35, 1.0);
  for (int k = 0; k < 5; ++k) {
    Rgb c = hue(h + 0.45, 0.5, 1.0);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, 0.5 - k * 0.09);
    cairo_set_line_width(cr, 2);
    cairo_arc(cr, cx, cy, size * (0.08 + 0.07 * k), 0, 2 * kPi);
    cairo_stroke(cr);
  }
  for (double side : {0.0, kPi}) {
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, size * 0.9);
    cairo_pattern_add_color_stop_rgba(p, 0, beam.r, beam.g, beam.b, 0.85);
    cairo_pattern_add_color_stop_rgba(p, 1, beam.r, beam.g, beam.b, 0.0);
    cairo_move_to(cr, cx, cy);
    cairo_arc(cr, cx, cy, size * 0.9, a + side - spread, a + side + spread);
    cairo_close_path(cr);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  }
  radial(cr, cx, cy, size * 0.07, Rgb{1, 1, 1}, 1.0, 0.0);
}

void drawTitle(cairo_t* cr, int size, const std::string& title, const std::string& fontFile,
               double h) {
  static FT_Library lib = nullptr;
  if (!lib && FT_Init_FreeType(&lib) != 0) throw std::runtime_error("freetype");
  FT_Face face = nullptr;
  if (FT_New_Face(lib, fontFile.c_str(), 0, &face) != 0)
    throw std::runtime_error("cannot read the font " + fontFile);
  cairo_font_face_t* font = cairo_ft_font_face_create_for_ft_face(face, 0);
  std::string upper;
  for (char c : title) upper += char(std::toupper(static_cast<unsigned char>(c)));
  cairo_pattern_t* band = cairo_pattern_create_linear(0, size * 0.66, 0, size);
  cairo_pattern_add_color_stop_rgba(band, 0, 0, 0, 0, 0);
  cairo_pattern_add_color_stop_rgba(band, 0.45, 0, 0, 0.02, 0.55);
  cairo_pattern_add_color_stop_rgba(band, 1, 0, 0, 0.02, 0.8);
  cairo_set_source(cr, band);
  cairo_rectangle(cr, 0, size * 0.66, size, size * 0.34);
  cairo_fill(cr);
  cairo_pattern_destroy(band);
  cairo_set_font_face(cr, font);
  double fontSize = size * 0.12;
  cairo_text_extents_t ext;
  for (;; fontSize *= 0.94) {
    cairo_set_font_size(cr, fontSize);
    cairo_text_extents(cr, upper.c_str(), &ext);
    if (ext.x_advance <= size * 0.86 || fontSize < 12) break;
  }
  const double x = (size - ext.x_advance) / 2, y = size * 0.88;
  Rgb accent = hue(h + 0.5, 0.45, 1.0);
  cairo_set_source_rgba(cr, accent.r, accent.g, accent.b, 0.9);
  cairo_rectangle(cr, size * 0.3, y + size * 0.035, size * 0.4, 3);
  cairo_fill(cr);
  cairo_move_to(cr, x + 3, y + 3);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.7);
  cairo_show_text(cr, upper.c_str());
  cairo_move_to(cr, x, y);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_show_text(cr, upper.c_str());
  cairo_font_face_destroy(font);
  FT_Done_Face(face);
}

}  // namespace

bool writeJacket(const JacketPlan& plan, int size, const std::string& jpegPath) {
  Rng rng(plan.seed ^ 0x5A17ull);
  std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, size, size), cairo_surface_destroy);
  std::unique_ptr<cairo_t, void (*)(cairo_t*)> cr(cairo_create(surface.get()), cairo_destroy);
  const double baseHue = skyHue(plan.hue);
  Rgb top = hue(baseHue, 0.8, 0.3), bottom = hue(baseHue + 0.12, 0.9, 0.06);
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, size * 0.3, size);
  cairo_pattern_add_color_stop_rgb(sky, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(sky, 1, bottom.r, bottom.g, bottom.b);
  cairo_set_source(cr.get(), sky);
  cairo_paint(cr.get());
  cairo_pattern_destroy(sky);
  if (plan.layout != "eclipse") drawNebula(cr.get(), rng, size, baseHue);
  drawStars(cr.get(), rng, size);
  // Half the tracks see their motif from the other side, so two jackets of one composition
  // still differ at a glance.
  cairo_save(cr.get());
  if (plan.seed & 4) {
    cairo_translate(cr.get(), size, 0);
    cairo_scale(cr.get(), -1, 1);
  }
  // Every track its own motif.
  using Draw = void (*)(cairo_t*, Rng&, int, double);
  static const std::pair<const char*, Draw> kMotifs[] = {
      {"planet", drawPlanet},       {"horizon", drawHorizon},     {"crescent", drawCrescent},
      {"comet", drawComet},         {"meteors", drawMeteors},     {"galaxy", drawGalaxy},
      {"edgeon", drawEdgeOnGalaxy}, {"eclipse", drawEclipse},     {"rings", drawRings},
      {"asteroids", drawAsteroids}, {"pulsar", drawPulsar},       {"aurora", drawAurora},
      {"sail", drawSail},           {"satellite", drawSatellite}, {"binary", drawBinary},
      {"bloom", drawBloom},         {"deepfield", drawDeepField}, {"well", drawWell},
      {"storm", drawStorm},         {"nova", drawNova},           {"warp", drawWarp},
      {"launch", drawLaunch}};
  Draw draw = drawPlanet;
  for (const auto& [name, fn] : kMotifs)
    if (plan.layout == name) draw = fn;
  draw(cr.get(), rng, size, baseHue);
  cairo_restore(cr.get());
  if (!plan.title.empty()) drawTitle(cr.get(), size, plan.title, plan.fontFile, baseHue);
  cairo_surface_flush(surface.get());

  std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> sdl(
      SDL_CreateRGBSurfaceWithFormatFrom(cairo_image_surface_get_data(surface.get()), size, size,
                                         32, cairo_image_surface_get_stride(surface.get()),
                                         SDL_PIXELFORMAT_RGB888),
      SDL_FreeSurface);
  return sdl && IMG_SaveJPG(sdl.get(), jpegPath.c_str(), 90) == 0;
}

}  // namespace musicgen
