#include "jacket.h"

#include <SDL.h>
#include <SDL_image.h>
#include <cairo.h>

#include <cmath>
#include <memory>

#include "rng.h"

namespace musicgen {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  double r, g, b;
};

Rgb hue(double h, double s, double v) {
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

}  // namespace

bool writeJacket(uint64_t seed, int size, const std::string& jpegPath) {
  Rng rng(seed ^ 0x5A17ull);
  std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, size, size), cairo_surface_destroy);
  std::unique_ptr<cairo_t, void (*)(cairo_t*)> cr(cairo_create(surface.get()), cairo_destroy);
  double baseHue = rng.uniform();
  Rgb top = hue(baseHue, 0.8, 0.22), bottom = hue(baseHue + 0.12, 0.9, 0.05);
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, size * 0.3, size);
  cairo_pattern_add_color_stop_rgb(sky, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(sky, 1, bottom.r, bottom.g, bottom.b);
  cairo_set_source(cr.get(), sky);
  cairo_paint(cr.get());
  cairo_pattern_destroy(sky);
  drawNebula(cr.get(), rng, size, baseHue);
  drawStars(cr.get(), rng, size);
  drawPlanet(cr.get(), rng, size, baseHue);
  cairo_surface_flush(surface.get());

  std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> sdl(
      SDL_CreateRGBSurfaceWithFormatFrom(cairo_image_surface_get_data(surface.get()), size, size,
                                         32, cairo_image_surface_get_stride(surface.get()),
                                         SDL_PIXELFORMAT_RGB888),
      SDL_FreeSurface);
  return sdl && IMG_SaveJPG(sdl.get(), jpegPath.c_str(), 90) == 0;
}

}  // namespace musicgen
