#include <cmath>
#include <initializer_list>
#include <utility>

#include "jacket_paint.h"

namespace musicgen::jacketpaint {
namespace {

void fillPolygon(cairo_t* cr, std::initializer_list<std::pair<double, double>> pts, Rgb c,
                 double a) {
  bool first = true;
  for (auto [x, y] : pts) (first ? cairo_move_to : cairo_line_to)(cr, x, y), first = false;
  cairo_close_path(cr);
  cairo_set_source_rgba(cr, c.r, c.g, c.b, a);
  cairo_fill(cr);
}

// A dark planet's curved edge across the bottom of the frame.
void limb(cairo_t* cr, int size, double cx, double top, Rgb rim) {
  const double r = size * 1.4, cy = top + r;
  cairo_set_source_rgb(cr, 0.02, 0.02, 0.04);
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, rim.r, rim.g, rim.b, 0.8);
  cairo_set_line_width(cr, 3);
  cairo_arc(cr, cx, cy, r, kPi * 1.15, kPi * 1.85);
  cairo_stroke(cr);
}

}  // namespace

// Curtains of light hanging over a night-side horizon.
void drawAurora(cairo_t* cr, Rng& rng, int size, double h) {
  cairo_set_operator(cr, CAIRO_OPERATOR_SCREEN);
  for (int band = 0; band < 3; ++band) {
    Rgb c = hue(h + 0.3 + band * 0.08, 0.7, 1.0);
    const double base = size * (0.62 + 0.05 * band), amp = size * rng.range(0.04, 0.09);
    const double phase = rng.range(0, 2 * kPi), waves = rng.range(1.5, 2.8);
    for (int x = 0; x < size; x += 3) {
      const double y = base + amp * std::sin(phase + waves * 2 * kPi * x / size);
      const double height = size * rng.range(0.2, 0.42);
      cairo_pattern_t* p = cairo_pattern_create_linear(0, y - height, 0, y);
      cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, 0);
      cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, 0.22);
      cairo_set_source(cr, p);
      cairo_rectangle(cr, x, y - height, 3, height);
      cairo_fill(cr);
      cairo_pattern_destroy(p);
    }
  }
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  limb(cr, size, size * rng.range(0.35, 0.65), size * 0.66, hue(h + 0.35, 0.5, 1.0));
}

// A square sail on four booms, catching the light of a sun behind it.
void drawSail(cairo_t* cr, Rng& rng, int size, double h) {
  const double sx = size * rng.range(0.2, 0.35), sy = size * rng.range(0.2, 0.3);
  radial(cr, sx, sy, size * 0.35, hue(h + 0.12, 0.35, 1.0), 0.9, 0.0);
  radial(cr, sx, sy, size * 0.05, Rgb{1, 1, 1}, 1.0, 0.0);
  const double cx = size * rng.range(0.55, 0.66), cy = size * rng.range(0.42, 0.5);
  const double w = size * 0.26, tilt = rng.range(0.3, 0.6);
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, tilt);
  cairo_scale(cr, 1.0, 0.55);
  Rgb foil = hue(h + 0.55, 0.25, 1.0);
  for (int q = 0; q < 4; ++q) {  // four panels, each lit a little differently
    const double a = q * kPi / 2;
    fillPolygon(cr,
                {{0, 0},
                 {w * std::cos(a) * 1.4, w * std::sin(a) * 1.4},
                 {w * std::cos(a + kPi / 2) * 1.4, w * std::sin(a + kPi / 2) * 1.4}},
                foil, 0.35 + 0.15 * q);
  }
  cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
  cairo_set_line_width(cr, 2);
  for (int q = 0; q < 4; ++q) {
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, w * 1.4 * std::cos(q * kPi / 2), w * 1.4 * std::sin(q * kPi / 2));
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

// A satellite with two panel wings over the curve of its world.
void drawSatellite(cairo_t* cr, Rng& rng, int size, double h) {
  limb(cr, size, size * rng.range(0.2, 0.8), size * 0.7, hue(h + 0.4, 0.5, 1.0));
  const double cx = size * rng.range(0.3, 0.4), cy = size * rng.range(0.22, 0.3);
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, rng.range(-0.5, 0.5));
  Rgb panel = hue(h + 0.6, 0.6, 0.75), body = hue(h + 0.1, 0.15, 0.9);
  for (double side : {-1.0, 1.0}) {
    for (int k = 0; k < 3; ++k) {
      const double x = side * (size * 0.06 + k * size * 0.07);
      cairo_rectangle(cr, side > 0 ? x : x - size * 0.065, -size * 0.05, size * 0.065, size * 0.1);
      cairo_set_source_rgb(cr, panel.r, panel.g, panel.b);
      cairo_fill_preserve(cr);
      cairo_set_source_rgba(cr, 1, 1, 1, 0.5);
      cairo_set_line_width(cr, 1.2);
      cairo_stroke(cr);
    }
  }
  cairo_rectangle(cr, -size * 0.045, -size * 0.06, size * 0.09, size * 0.12);
  cairo_set_source_rgb(cr, body.r, body.g, body.b);
  cairo_fill(cr);
  cairo_move_to(cr, 0, -size * 0.06);
  cairo_line_to(cr, 0, -size * 0.13);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_stroke(cr);
  radial(cr, 0, -size * 0.13, size * 0.02, Rgb{1, 0.4, 0.3}, 1.0, 0.0);
  cairo_restore(cr);
}

// Two suns of different colours on one tilted orbit.
void drawBinary(cairo_t* cr, Rng& rng, int size, double h) {
  const double cx = size * 0.5, cy = size * rng.range(0.36, 0.46), tilt = rng.range(-0.6, 0.6);
  const double a = rng.range(0, kPi), rx = size * 0.3;
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, tilt);
  cairo_scale(cr, 1.0, 0.35);
  Rgb path = hue(h + 0.5, 0.3, 1.0);
  cairo_set_source_rgba(cr, path.r, path.g, path.b, 0.5);
  cairo_set_line_width(cr, 2);
  cairo_arc(cr, 0, 0, rx, 0, 2 * kPi);
  cairo_stroke(cr);
  cairo_restore(cr);
  for (int k = 0; k < 2; ++k) {
    const double t = a + k * kPi;
    const double x = rx * std::cos(t), y = rx * 0.35 * std::sin(t);
    const double px = cx + x * std::cos(tilt) - y * std::sin(tilt);
    const double py = cy + x * std::sin(tilt) + y * std::cos(tilt);
    Rgb c = hue(h + (k ? 0.1 : 0.6), 0.6, 1.0);
    radial(cr, px, py, size * (k ? 0.16 : 0.11), c, 0.9, 0.0);
    radial(cr, px, py, size * (k ? 0.05 : 0.035), Rgb{1, 1, 1}, 1.0, 0.0);
  }
}

// A garden of nebula blossoms: petals of glowing gas around young stars.
void drawBloom(cairo_t* cr, Rng& rng, int size, double h) {
  cairo_set_operator(cr, CAIRO_OPERATOR_SCREEN);
  for (int f = 0; f < 4; ++f) {
    const double x = size * rng.range(0.15, 0.85), y = size * rng.range(0.15, 0.65);
    const double r = size * rng.range(0.07, 0.16);
    const int petals = 5 + rng.below(3);
    Rgb c = hue(h + rng.range(0.2, 0.8), 0.65, 1.0);
    for (int p = 0; p < petals; ++p) {
      const double t = p * 2 * kPi / petals + rng.range(-0.1, 0.1);
      radial(cr, x + r * std::cos(t), y + r * std::sin(t), r * 0.9, c, 0.45, 0.0);
    }
    radial(cr, x, y, r * 0.4, Rgb{1, 1, 1}, 0.9, 0.0);
  }
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

// A deep field: dozens of far galaxies, round and edge-on, at every size.
void drawDeepField(cairo_t* cr, Rng& rng, int size, double h) {
  for (int g = 0; g < 40; ++g) {
    const double x = rng.range(0, size), y = rng.range(0, size * 0.78);
    const double r = size * 0.006 * std::exp(rng.range(0, 2.3));
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, rng.range(0, kPi));
    cairo_scale(cr, 1.0, rng.range(0.2, 1.0));
    Rgb c = hue(h + rng.range(0.0, 0.6), rng.range(0.2, 0.6), 1.0);
    radial(cr, 0, 0, r, c, 0.9, 0.0);
    cairo_restore(cr);
  }
}

// A gravity well: a grid of space pulled down into a funnel around a dark mass.
void drawWell(cairo_t* cr, Rng& rng, int size, double h) {
  const double cx = size * rng.range(0.4, 0.6), cy = size * rng.range(0.42, 0.52);
  Rgb line = hue(h + 0.5, 0.5, 1.0);
  cairo_set_line_width(cr, 1.4);
  auto warp = [&](double x, double y, double& ox, double& oy) {
    const double dx = x - cx, dy = y - cy, d = std::sqrt(dx * dx + dy * dy) + 1;
    const double pull = size * 0.09 * size / (d + size * 0.12);
    ox = x - dx / d * pull * 0.6;
    oy = y + pull * 0.9;
  };
  for (int k = -8; k <= 8; ++k) {
    for (int dir = 0; dir < 2; ++dir) {
      for (int i = 0; i <= 60; ++i) {
        const double t = -0.1 * size + i * size * 1.2 / 60, u = cy + k * size * 0.06;
        const double x = dir ? cx + k * size * 0.07 : t, y = dir ? t * 0.8 + size * 0.1 : u;
        double ox, oy;
        warp(x, y, ox, oy);
        (i ? cairo_line_to : cairo_move_to)(cr, ox, oy);
      }
      cairo_set_source_rgba(cr, line.r, line.g, line.b, 0.35);
      cairo_stroke(cr);
    }
  }
  radial(cr, cx, cy + size * 0.05, size * 0.12, hue(h + 0.1, 0.5, 1.0), 0.6, 0.0);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_arc(cr, cx, cy + size * 0.05, size * 0.045, 0, 2 * kPi);
  cairo_fill(cr);
}

// A storm on a gas giant's face: a spiralling eye and bolts of lightning.
void drawStorm(cairo_t* cr, Rng& rng, int size, double h) {
  const double cx = size * rng.range(0.58, 0.68), cy = size * rng.range(0.26, 0.34);
  Rgb cloud = hue(h + 0.05, 0.4, 0.9);
  for (int k = 0; k < 260; ++k) {
    const double t = k * 0.09, r = size * 0.012 * t;
    const double x = cx + r * std::cos(t), y = cy + r * std::sin(t) * 0.6;
    cairo_set_source_rgba(cr, cloud.r, cloud.g, cloud.b, 0.08 + 0.12 * (k % 7 == 0));
    cairo_arc(cr, x, y, size * (0.01 + 0.0002 * k), 0, 2 * kPi);
    cairo_fill(cr);
  }
  Rgb bolt = hue(h + 0.5, 0.3, 1.0);
  for (int b = 0; b < 4; ++b) {
    double x = cx + size * rng.range(-0.35, 0.35), y = cy + size * rng.range(-0.25, 0.0);
    cairo_move_to(cr, x, y);
    for (int s = 0; s < 6; ++s) {
      x += size * rng.range(-0.04, 0.04), y += size * rng.range(0.03, 0.06);
      cairo_line_to(cr, x, y);
    }
    cairo_set_source_rgba(cr, bolt.r, bolt.g, bolt.b, 0.9);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
  }
  radial(cr, cx, cy, size * 0.05, Rgb{1, 1, 1}, 0.8, 0.0);
}

// A star blown apart: a glowing shell with filaments streaming out of it.
void drawNova(cairo_t* cr, Rng& rng, int size, double h) {
  const double cx = size * rng.range(0.4, 0.6), cy = size * rng.range(0.36, 0.46);
  const double r = size * rng.range(0.2, 0.26);
  cairo_set_operator(cr, CAIRO_OPERATOR_SCREEN);
  for (int f = 0; f < 120; ++f) {
    const double a = rng.range(0, 2 * kPi), r0 = r * rng.range(0.85, 1.05),
                 r1 = r * rng.range(1.1, 1.6);
    Rgb c = hue(h + rng.range(0.0, 0.25), 0.7, 1.0);
    cairo_move_to(cr, cx + r0 * std::cos(a), cy + r0 * std::sin(a));
    cairo_line_to(cr, cx + r1 * std::cos(a), cy + r1 * std::sin(a));
    cairo_set_source_rgba(cr, c.r, c.g, c.b, 0.25);
    cairo_set_line_width(cr, rng.range(1, 4));
    cairo_stroke(cr);
  }
  Rgb shell = hue(h + 0.05, 0.6, 1.0);
  cairo_set_source_rgba(cr, shell.r, shell.g, shell.b, 0.7);
  cairo_set_line_width(cr, size * 0.025);
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
  cairo_stroke(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  radial(cr, cx, cy, r * 0.5, hue(h + 0.55, 0.3, 1.0), 0.8, 0.0);
  radial(cr, cx, cy, size * 0.03, Rgb{1, 1, 1}, 1.0, 0.0);
}

// A jump to light speed: the stars drawn out into streaks from one vanishing point.
void drawWarp(cairo_t* cr, Rng& rng, int size, double h) {
  const double cx = size * rng.range(0.4, 0.6), cy = size * rng.range(0.35, 0.45);
  for (int k = 0; k < 160; ++k) {
    const double a = rng.range(0, 2 * kPi), r0 = size * rng.range(0.04, 0.3);
    const double r1 = r0 + size * rng.range(0.1, 0.6);
    Rgb c = hue(h + rng.range(0.4, 0.7), rng.range(0.1, 0.6), 1.0);
    cairo_pattern_t* p = cairo_pattern_create_linear(cx + r0 * std::cos(a), cy + r0 * std::sin(a),
                                                     cx + r1 * std::cos(a), cy + r1 * std::sin(a));
    cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, 0);
    cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, 0.9);
    cairo_move_to(cr, cx + r0 * std::cos(a), cy + r0 * std::sin(a));
    cairo_line_to(cr, cx + r1 * std::cos(a), cy + r1 * std::sin(a));
    cairo_set_source(cr, p);
    cairo_set_line_width(cr, rng.range(1, 3.5));
    cairo_stroke(cr);
    cairo_pattern_destroy(p);
  }
  radial(cr, cx, cy, size * 0.1, Rgb{1, 1, 1}, 0.9, 0.0);
}

// A rocket climbing from the ground on a column of fire and smoke.
void drawLaunch(cairo_t* cr, Rng& rng, int size, double h) {
  const double x0 = size * rng.range(0.3, 0.45), ground = size * 0.78;
  const double x1 = size * rng.range(0.55, 0.7), y1 = size * rng.range(0.2, 0.3);
  Rgb smoke = hue(h + 0.5, 0.1, 0.8), fire = hue(0.08, 0.7, 1.0);
  for (int k = 0; k < 40; ++k) {
    const double t = double(k) / 40;
    const double x = x0 + (x1 - x0) * t * t, y = ground - (ground - y1) * t;
    radial(cr, x, y, size * (0.07 - 0.05 * t), smoke, 0.35, 0.0);
  }
  radial(cr, x1, y1 + size * 0.03, size * 0.06, fire, 1.0, 0.0);
  cairo_save(cr);
  cairo_translate(cr, x1, y1);
  cairo_rotate(cr, std::atan2(-(ground - y1), 2 * (x1 - x0)) + kPi / 2);
  fillPolygon(cr,
              {{0, -size * 0.07},
               {size * 0.018, -size * 0.03},
               {size * 0.018, size * 0.03},
               {-size * 0.018, size * 0.03},
               {-size * 0.018, -size * 0.03}},
              Rgb{0.95, 0.95, 1.0}, 1.0);
  cairo_restore(cr);
  limb(cr, size, size * 0.5, ground, hue(h + 0.1, 0.5, 1.0));
}

}  // namespace musicgen::jacketpaint
