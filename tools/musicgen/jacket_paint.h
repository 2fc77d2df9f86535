// Paint helpers the jacket's motifs share.
#pragma once

#include <cairo.h>

#include <cmath>

#include "rng.h"

namespace musicgen::jacketpaint {

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  double r, g, b;
};

inline Rgb hue(double h, double s, double v) {
  h = std::fmod(h, 1.0) * 6.0;
  int i = int(h);
  double f = h - i, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (i) {
    case 0:
      return {v, t, p};
    case 1:
      return {q, v, p};
    case 2:
      return {p, v, t};
    case 3:
      return {p, q, v};
    case 4:
      return {t, p, v};
    default:
      return {v, p, q};
  }
}

// A soft round light fading from alpha a0 at its centre to a1 at radius r.
inline void radial(cairo_t* cr, double x, double y, double r, Rgb c, double a0, double a1) {
  cairo_pattern_t* p = cairo_pattern_create_radial(x, y, 0, x, y, r);
  cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, a0);
  cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, a1);
  cairo_set_source(cr, p);
  cairo_arc(cr, x, y, r, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

// The motifs beyond the first few, each a composition of its own (jacket_motifs.cpp).
void drawAurora(cairo_t* cr, Rng& rng, int size, double h);
void drawSail(cairo_t* cr, Rng& rng, int size, double h);
void drawSatellite(cairo_t* cr, Rng& rng, int size, double h);
void drawBinary(cairo_t* cr, Rng& rng, int size, double h);
void drawBloom(cairo_t* cr, Rng& rng, int size, double h);
void drawDeepField(cairo_t* cr, Rng& rng, int size, double h);
void drawWell(cairo_t* cr, Rng& rng, int size, double h);
void drawStorm(cairo_t* cr, Rng& rng, int size, double h);
void drawNova(cairo_t* cr, Rng& rng, int size, double h);
void drawWarp(cairo_t* cr, Rng& rng, int size, double h);
void drawLaunch(cairo_t* cr, Rng& rng, int size, double h);

}  // namespace musicgen::jacketpaint
