// Story mode, mission screen, dialogue backgrounds, the placeholder jacket and the chapter intro
// animations (pictures plus their data.anim scripts).
#include <cmath>
#include <filesystem>
#include <fstream>

#include "drawers.h"

namespace artgen {

namespace {

// Being in the unnamed namespace, this is separate from the function of the same name used for the
// front-end screens; a change to one does not reach the other.
void cover(cairo_t* cr, const Entry& e, double alpha) {
  cairo_rectangle(cr, 0, 0, e.width, e.height);
  setColour(cr, pal::night.withAlpha(alpha));
  cairo_fill(cr);
}

// A window onto space inside a ship: wall panels around a rounded port.
void shipInterior(cairo_t* cr, const Entry& e, bool cockpit) {
  verticalGradient(cr, 0, 0, e.width, e.height, hex(0x1b2050), hex(0x0a0c24));
  // Both ports end at y 780, since 160 + 620 equals 260 + 520, so the wall units below start at
  // 840 for cockpit and cabin alike. Keep that sum when changing either port.
  const double px = 60, py = cockpit ? 160 : 260, pw = e.width - 120, ph = cockpit ? 620 : 520;
  cairo_save(cr);
  roundRectPath(cr, px, py, pw, ph, cockpit ? 160 : 80);
  cairo_clip(cr);
  Rng rng(e.path);
  spaceBackground(cr, e.width, e.height, rng, pal::night, pal::violet, 5, 300);
  planet(cr, px + pw * 0.7, py + ph * 0.6, cockpit ? 150 : 110, hex(0x6fd8ff), hex(0x22307a), 6,
         !cockpit, 81);
  cairo_restore(cr);
  // The clip consumed the first path and has been dropped, so the port is traced again for its
  // frame. The 18 wide line straddles the edge, covering 9 on the inner side and hiding the cut
  // edge of the sky.
  roundRectPath(cr, px, py, pw, ph, cockpit ? 160 : 80);
  setColour(cr, hex(0x8a94c8));
  cairo_set_line_width(cr, 18);
  cairo_stroke_preserve(cr);
  glowStroke(cr, pal::cyan.withAlpha(0.6), 3, 10);
  cairo_new_path(cr);
  // Four wall units, each 140 wide and 165 apart, run from x 40 to 675. The three lamps of a unit
  // are centred in it: for the first they are at 80, 110 and 140. The magenta lamp moves along
  // with the unit number, and the fourth unit repeats the first.
  for (int i = 0; i < 4; ++i) {
    roundRectPath(cr, 40 + i * 165, py + ph + 60, 140, 220, 16);
    setColour(cr, hex(0x232a66));
    cairo_fill_preserve(cr);
    setColour(cr, hex(0x3a4488));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    for (int k = 0; k < 3; ++k) {
      cairo_arc(cr, 80 + i * 165 + k * 30, py + ph + 100, 8, 0, 2 * M_PI);
      setColour(cr, (k == i % 3 ? pal::magenta : pal::cyan).withAlpha(0.9));
      cairo_fill(cr);
    }
  }
  // The fill closes the curve along the bottom edge. At a height of 1280 the console's crown is at
  // y 995, a quarter of 1280 plus three quarters of 900. It is painted last, so it covers the
  // lower part of the wall units, which end at 1060.
  if (cockpit) {
    cairo_move_to(cr, 0, e.height);
    cairo_curve_to(cr, 200, 900, 520, 900, e.width, e.height);
    setColour(cr, hex(0x2a3070));
    cairo_fill(cr);
  }
}

// The ship seen from outside: its hull gliding across the stars, windows lit, engines burning.
void shipExterior(cairo_t* cr, const Entry& e) {
  Rng rng(e.path);
  spaceBackground(cr, e.width, e.height, rng, hex(0x05060f), pal::violet, 4, 420);
  cairo_save(cr);
  // The ship is built around 0,0 with its nose towards positive x, then placed and turned as a
  // whole. As y grows downwards, the negative angle lifts the nose by about 20 degrees.
  cairo_translate(cr, 360, 560);
  cairo_rotate(cr, -0.35);
  // s mirrors one outline across the ship's axis, so both wings come from the same four points.
  // They are painted before the hull, which then covers their roots.
  for (double s : {-1.0, 1.0}) {  // wings
    cairo_move_to(cr, -60, s * 40);
    cairo_line_to(cr, -200, s * 190);
    cairo_line_to(cr, -120, s * 190);
    cairo_line_to(cr, 60, s * 40);
    cairo_close_path(cr);
    setColour(cr, hex(0x3a4488));
    cairo_fill(cr);
  }
  // Each flame is centred on the stern at x -300 with radius 70. The hull is painted afterwards
  // and hides the half that falls inside it, leaving the glow behind the ship.
  for (double s : {-1.0, 1.0})  // engine flames behind
    softDisc(cr, -300, s * 34, 70, pal::cyan.withAlpha(0.8));
  roundRectPath(cr, -300, -60, 560, 120, 60);  // hull
  verticalGradient(cr, -300, -60, 560, 120, hex(0xdfe6ff), hex(0x59609a));
  cairo_move_to(cr, 260, 0);  // the nose
  cairo_curve_to(cr, 340, -10, 340, 10, 260, 0);
  cairo_arc(cr, 180, -10, 38, M_PI, 2 * M_PI);  // cockpit canopy
  setColour(cr, pal::cyan.withAlpha(0.85));
  cairo_fill(cr);
  // Seven windows from x -220 to 110, stopping short of the canopy, which begins at 142.
  for (int w = 0; w < 7; ++w) {
    cairo_arc(cr, -220 + w * 55, 10, 9, 0, 2 * M_PI);
    setColour(cr, pal::gold.withAlpha(0.95));
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

// A spiral of stars seen face-on, for the far sky.
void galaxySwirl(cairo_t* cr, double cx, double cy, double r) {
  // The seed is a constant and not the picture's path, so the swirl does not depend on which
  // picture asks for it.
  Rng rng(0x6a1a);
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, 1.0, 0.6);
  for (int i = 0; i < 700; ++i) {
    // Odd and even stars lie half a turn apart, which makes two arms. t, the angle along an arm,
    // runs over one and a half turns.
    const double t = rng.range(0, 3.0 * M_PI), arm = (i % 2) * M_PI;
    // The radius grows exponentially with the angle, from 0.12 r at the start to about 1.68 r at
    // the end, so r sets the scale and is not the outer limit: 190 reaches about 319. The random
    // 10 either way gives the arm its thickness.
    const double rr = r * 0.12 * std::exp(0.28 * t) + rng.range(-10, 10);
    cairo_arc(cr, rr * std::cos(t + arm), rr * std::sin(t + arm), rng.range(1.2, 3.6), 0, 2 * M_PI);
    setColour(cr, (i % 3 ? pal::violet : pal::cyan).withAlpha(rng.range(0.4, 0.85)));
    cairo_fill(cr);
  }
  softDisc(cr, 0, 0, r * 0.35, hex(0xffe8c0).withAlpha(0.85));
  cairo_restore(cr);
}

// Varenne: dunes of glass sand under a warm sky, crystal pillars and the skyport's domes; the
// sand glitters by day and glows faintly at night.
void desert(cairo_t* cr, const Entry& e, bool night) {
  // The same generator serves the sky, the pillars and the glints. A random draw added early on
  // shifts the values for what follows, so a small change near the top can rearrange the rest of
  // the picture.
  Rng rng(e.path);
  spaceBackground(cr, e.width, e.height, rng, night ? hex(0x120a30) : hex(0x5a1850),
                  night ? hex(0x3a1a4a) : hex(0xff9a4a), night ? 4 : 2, night ? 420 : 90);
  // The day sun reaches from y 380 to 900. The dunes are painted afterwards and hide its lower
  // part, which is what makes it look low in the sky.
  if (night)
    planet(cr, 520, 300, 120, hex(0xffe0b0), hex(0x7a3a40), 3, false, 90);
  else
    softDisc(cr, 500, 640, 260, hex(0xfff0a0).withAlpha(0.8));  // the low sun
  // Three dune layers from back to front, with base lines at 760, 890 and 1020. The two waves move
  // a ridge by at most 68, so the first stays between 692 and 828. Each layer is filled down to
  // the bottom edge, so later ones must come in front.
  for (int layer = 0; layer < 3; ++layer) {
    const double base = 760 + layer * 130;
    cairo_move_to(cr, 0, e.height);
    cairo_line_to(cr, 0, base);
    // The last step lands on the right edge when the width is a multiple of 20, as 720 is. With
    // another width the ridge would stop short and slope down to the corner.
    for (int x = 0; x <= e.width; x += 20)
      cairo_line_to(
          cr, x, base - 50 * std::sin(x * 0.008 + layer * 1.9) - 18 * std::sin(x * 0.023 + layer));
    cairo_line_to(cr, e.width, e.height);
    cairo_close_path(cr);
    const Colour sand = night ? hex(0x5a2a4a) : hex(0xe88a3a);
    // The share of the darker colour is 0, 0.3 and 0.6, so the dunes darken towards the viewer.
    setColour(cr, sand.mix(night ? hex(0x140a28) : hex(0x7a2a1a), layer * 0.3));
    cairo_fill(cr);
  }
  // glass pillars of the echo valley
  for (int i = 0; i < 6; ++i) {
    // Pillars are spaced 120 apart and shifted by up to 20, so two neighbours stay at least 80
    // apart and, being 28 wide, do not overlap. With the 24 high point their tops fall between y
    // 576 and 716.
    const double x = 60 + i * 120 + rng.range(-20, 20), h = rng.range(120, 260), y = 860;
    cairo_move_to(cr, x - 14, y);
    cairo_line_to(cr, x - 8, y - h);
    cairo_line_to(cr, x, y - h - 24);
    cairo_line_to(cr, x + 8, y - h);
    cairo_line_to(cr, x + 14, y);
    cairo_close_path(cr);
    setColour(cr, hex(0xbff4ff).withAlpha(night ? 0.45 : 0.6));
    cairo_fill_preserve(cr);
    setColour(cr, pal::white.withAlpha(0.7));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    if (night) softDisc(cr, x, y - h, 40, pal::cyan.withAlpha(0.5));
  }
  // glints of glass in the sand
  for (int i = 0; i < 60; ++i)
    sparkle(cr, rng.range(0, e.width), rng.range(820, e.height), rng.range(3, 10),
            (night ? pal::cyan : pal::white).withAlpha(rng.range(0.5, 0.95)));
  for (int i = 0; i < 4; ++i) {
    // high enough to show above the dialogue window
    const double x = 110 + i * 170, y = 900 + (i % 2) * 26, r = 38 + (i % 3) * 12;
    // With y growing downwards, the arc from pi to two pi is the upper half of the circle, and
    // close_path adds the flat base.
    cairo_arc(cr, x, y, r, M_PI, 2 * M_PI);
    cairo_close_path(cr);
    setColour(cr, hex(0xfff0dc).mix(hex(0xe88a3a), night ? 0.6 : 0.2));
    cairo_fill(cr);
    // The three windows reach 21 to either side at half the dome's height. Even the smallest dome,
    // radius 38, is about 33 wide to each side there, so they stay inside it.
    for (int k = -1; k <= 1; ++k) {
      cairo_rectangle(cr, x + k * 16 - 5, y - r * 0.5, 10, 12);
      setColour(cr, pal::gold.withAlpha(night ? 1 : 0.7));
      cairo_fill(cr);
    }
  }
}

// Ostrel: open sea to the horizon, rafts with domed houses riding the swell, and at the
// station the harbour's towers and lighthouse lit over dark water.
void ocean(cairo_t* cr, const Entry& e, bool night) {
  Rng rng(e.path);
  spaceBackground(cr, e.width, e.height, rng, night ? hex(0x06102a) : hex(0x1a6ad0),
                  night ? hex(0x1a3a6a) : hex(0xbfeaff), night ? 4 : 1, night ? 380 : 40);
  const double horizon = 760;
  if (!night)
    for (int i = 0; i < 5; ++i) {  // heaped clouds
      // Each cloud is five overlapping puffs, with every second one raised. For w 100 the centres
      // are at -70, -35, 0, 35 and 70 with radius 60, and the overlaps look denser because each
      // puff is translucent. The lowest possible edge is 722, above the horizon at 760.
      const double cx = rng.range(40, 680), cy = rng.range(160, 620), w = rng.range(90, 170);
      for (int k = 0; k < 5; ++k)
        softDisc(cr, cx + (k - 2) * w * 0.35, cy - (k % 2) * w * 0.2, w * 0.6,
                 pal::white.withAlpha(0.55));
    }
  else
    planet(cr, 180, 260, 90, hex(0xe8ecff), hex(0x5a6494), 3, false, 91);
  verticalGradient(cr, 0, horizon, e.width, e.height - horizon,
                   night ? hex(0x10285a) : hex(0x2a90d0), night ? hex(0x020818) : hex(0x06306a));
  for (int row = 0; row < 14; ++row) {  // wave crests, closer rows larger
    // The distance between rows grows with row squared, which gives the perspective: the first two
    // rows are 8.8 apart and the last two 76. The last row falls at about 1321, below the edge of
    // a 1280 high picture.
    const double y = horizon + 10 + row * row * 2.8 + row * 6, amp = 2 + row * 0.9;
    // A random start for each row keeps the crests from lining up. A crest is 18 + 8.1 * row long
    // and the step is 40 + 8 * row, so the gap stays between 20 and 22 in every row.
    for (double x = rng.range(-40, 0); x < e.width; x += 40 + row * 8) {
      cairo_move_to(cr, x, y);
      cairo_curve_to(cr, x + amp * 3, y - amp, x + amp * 6, y - amp, x + amp * 9, y);
      setColour(cr, pal::white.withAlpha(night ? 0.25 : 0.5));
      cairo_set_line_width(cr, 1 + row * 0.25);
      cairo_stroke(cr);
    }
  }
  if (night) {  // the station: towers and the lighthouse, their lights drawn out on the water
    for (int i = 0; i < 5; ++i) {
      // Towers stand at x 90 to 630 with their feet at y 820 and heights of 120, 190, 260, 120 and
      // 190. The lighthouse is painted later around the same x 630 and covers most of the fifth
      // tower.
      const double x = 90 + i * 135, h = 120 + (i % 3) * 70;
      roundRectPath(cr, x - 18, horizon + 60 - h, 36, h, 8);
      setColour(cr, hex(0x2a3a70));
      cairo_fill(cr);
      softDisc(cr, x, horizon + 60 - h, 26, pal::magenta.withAlpha(0.8));
      cairo_rectangle(cr, x - 3, horizon + 70, 6, 180);
      setColour(cr, pal::gold.withAlpha(0.35));
      cairo_fill(cr);
    }
    cairo_move_to(cr, 600, horizon + 40);
    cairo_line_to(cr, 612, horizon - 260);
    cairo_line_to(cr, 648, horizon - 260);
    cairo_line_to(cr, 660, horizon + 40);
    cairo_close_path(cr);
    setColour(cr, hex(0xdfe6ff));
    cairo_fill(cr);
    softDisc(cr, 630, horizon - 280, 90, pal::gold.withAlpha(0.9));
  }
  for (int i = 0; i < 4; ++i) {  // rafts with domed houses
    // near the horizon, so they show above the dialogue window
    const double x = 100 + i * 170, y = 800 + (i % 2) * 46 + i * 8, w = 90 + (i % 2) * 30;
    roundRectPath(cr, x - w / 2, y, w, 18, 8);
    setColour(cr, hex(0x8a5a3a).mix(pal::night, night ? 0.5 : 0));
    cairo_fill(cr);
    // The step of 2 skips the middle, so a raft carries two houses, with radius 17 on the left and
    // 23 on the right.
    for (int k = -1; k <= 1; k += 2) {
      const double r = 17 + (k > 0 ? 6 : 0);
      cairo_arc(cr, x + k * w * 0.22, y, r, M_PI, 2 * M_PI);
      cairo_close_path(cr);
      setColour(cr, hex(0xf4f8ff).mix(pal::night, night ? 0.4 : 0));
      cairo_fill(cr);
      cairo_rectangle(cr, x + k * w * 0.22 - 4, y - r * 0.55, 8, 10);
      setColour(cr, pal::gold.withAlpha(night ? 1 : 0.7));
      cairo_fill(cr);
    }
    // Painted over the raft's lower edge at y + 18, so that the raft seems to sit in the water and
    // not on top of it.
    cairo_move_to(cr, x - w / 2 - 10, y + 20);
    cairo_curve_to(cr, x - w / 4, y + 12, x + w / 4, y + 28, x + w / 2 + 10, y + 20);
    setColour(cr, pal::white.withAlpha(0.6));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
  }
}

// Both states use the same outline, so a lit star can replace an unlit one without a jump. Only
// the lit one has a halo, and it is drawn first to stay behind the star.
void star(cairo_t* cr, const Entry& e, int n, bool on) {
  const double c = e.width / 2.0;
  if (on) softDisc(cr, c, c, c, pal::gold.withAlpha(0.7));
  starShape(cr, c, c, c - 10, 0.46, 0);
  setColour(cr, on ? pal::gold : hex(0x2a2f58));
  cairo_fill_preserve(cr);
  setColour(cr, on ? pal::white : hex(0x5a6494));
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  text(cr, Font::Number, 26, std::to_string(n), c, c + 4, on ? pal::ink : hex(0x8a94c8));
}

void fxFrame(cairo_t* cr, double t) {
  // g rises quickly and then settles while fade falls evenly. The frame is scaled by 0.6 + 0.4 * g
  // about 137,58: at t 0.5, g is 0.875 and the scale 0.95. It ends at 240 by 96, spanning x 17 to
  // 257.
  const double g = 1 - std::pow(1 - t, 3), fade = 1 - t;
  roundRectPath(cr, 137 - 120 * (0.6 + 0.4 * g), 58 - 48 * (0.6 + 0.4 * g), 240 * (0.6 + 0.4 * g),
                96 * (0.6 + 0.4 * g), 30);
  glowStroke(cr, pal::cyan.withAlpha(fade), 2 + 3 * fade, 10);
  cairo_new_path(cr);
  for (int k = 0; k < 6; ++k)
    sparkle(cr, 20 + k * 46 + 10 * t, 58 + std::sin(k * 1.7) * 40 * g, 8 * fade + 1,
            (k % 2 ? pal::gold : pal::white).withAlpha(fade));
}

// The two released chapters' worlds, drawn the same way wherever they appear (chapter button,
// intro): Varenne an orange desert of glass sand that glitters in the sun, Ostrel a deep blue
// ocean under swirling white cloud with the lights of its raft cities.
void nightSide(cairo_t* cr, double x, double y, double r, const Colour& rim) {
  // Must follow discFill. The restore below pops a saved state, and neither planet function calls
  // cairo_save itself, so that state has to be the one discFill left open. Calling this alone or
  // twice would unbalance the context.
  cairo_pattern_t* s = cairo_pattern_create_linear(x - r, y - r, x + r, y + r);
  // The shade runs from the upper left to the lower right corner of the disc's square and is clear
  // up to the centre line. The 0.6 belongs to the corner, outside the disc; at the disc's own edge
  // it reaches about 0.42.
  cairo_pattern_add_color_stop_rgba(s, 0.5, 0, 0, 0.04, 0);
  cairo_pattern_add_color_stop_rgba(s, 1, 0, 0, 0.04, 0.6);
  cairo_set_source(cr, s);
  cairo_paint(cr);
  cairo_pattern_destroy(s);
  cairo_restore(cr);  // the caller's clip to the disc
  // Drawn after the restore so that the clip does not cut the line. The negative angles put this
  // lit rim along the top of the disc. The width has a floor of 1.5, which applies to radii below
  // 37.5.
  cairo_arc(cr, x, y, r - 1, -M_PI * 0.95, -M_PI * 0.2);
  setColour(cr, rim);
  cairo_set_line_width(cr, std::max(1.5, r * 0.04));
  cairo_stroke(cr);
}

void varennePlanet(cairo_t* cr, double x, double y, double r) {
  // The constant seed and sizes given as fractions of r keep the planet recognisable wherever it
  // appears, from the small chapter picture to the orbit view with radius 820.
  Rng rng(0x7a4e);
  // The halo extends past the disc, so it has to be painted before discFill sets up the clip that
  // nightSide later removes.
  softDisc(cr, x, y, r * 1.35, hex(0xffa040).withAlpha(0.3));
  discFill(cr, x, y, r, hex(0xffd27a), hex(0x7a2a12));
  // dune ridges sweeping across the desert
  for (int i = 0; i < 9; ++i) {
    // Nine ridges spread evenly from 0.89 r above the centre to 0.89 r below it. Each runs the
    // full width of the disc's square, and the clip trims it to the round edge.
    const double by = y - r + (i + 0.5) * 2 * r / 9, amp = r * rng.range(0.04, 0.09);
    cairo_move_to(cr, x - r, by);
    // The limit is slightly above 1 because repeated additions of 0.05 can end a hair past it;
    // with a plain 1.0 the last point could be dropped and the ridge would end early.
    for (double t = 0; t <= 1.0001; t += 0.05)
      cairo_line_to(cr, x - r + t * 2 * r, by + amp * std::sin(t * 9 + i * 1.3));
    setColour(cr, (i % 2 ? hex(0xfff0b0) : hex(0x9a3a18)).withAlpha(0.35));
    cairo_set_line_width(cr, r * rng.range(0.03, 0.06));
    cairo_stroke(cr);
  }
  // the highland storm: a dark swirl low on the disc
  for (int k = 0; k < 3; ++k) {
    cairo_arc(cr, x + r * 0.32, y + r * 0.42, r * (0.1 + k * 0.07), k * 1.6, k * 1.6 + M_PI * 1.3);
    setColour(cr, hex(0x5a1a10).withAlpha(0.45));
    cairo_set_line_width(cr, r * 0.035);
    cairo_stroke(cr);
  }
  // glass sand catching the sun on the day side
  for (int i = 0; i < 26; ++i) {
    // The square root spreads the glints evenly over the area; without it they would crowd at the
    // centre, since a ring's area grows with its radius. A draw of 0.25 lands at half the maximum
    // distance.
    const double a = rng.range(0, 2 * M_PI), d = std::sqrt(rng.next()) * r * 0.85;
    const double gx = x + std::cos(a) * d, gy = y + std::sin(a) * d;
    // The sum measures how far a point lies towards the lower right. Shading starts at 0, so
    // glints are still allowed in the faint strip up to half of r, where the shade is just 0.15.
    // Skipped ones are not replaced, so fewer than 26 may appear.
    if ((gx - x) + (gy - y) > r * 0.5) continue;  // none on the night side
    sparkle(cr, gx, gy, r * rng.range(0.025, 0.07),
            (i % 3 ? pal::white : hex(0xbff4ff)).withAlpha(0.9));
  }
  nightSide(cr, x, y, r, hex(0xffe6b0).withAlpha(0.7));
}

void ostrelPlanet(cairo_t* cr, double x, double y, double r) {
  Rng rng(0x05e1);
  softDisc(cr, x, y, r * 1.4, hex(0x5ad8ff).withAlpha(0.35));
  discFill(cr, x, y, r, hex(0x4ab8ff), hex(0x061a5a));
  // swirling cloud bands over the sea
  for (int i = 0; i < 7; ++i) {
    // Seven bands step down from 0.8 r above the centre to 0.82 r below, each nudged by up to 0.05
    // r. The opposite control points bend each into a shallow S.
    const double cy = y - r * 0.8 + i * r * 0.27 + rng.range(-0.05, 0.05) * r;
    const double cx = x + rng.range(-0.4, 0.4) * r, len = r * rng.range(0.5, 0.9);
    cairo_move_to(cr, cx - len, cy);
    cairo_curve_to(cr, cx - len * 0.3, cy - r * 0.12, cx + len * 0.3, cy + r * 0.12, cx + len,
                   cy - r * 0.02);
    setColour(cr, pal::white.withAlpha(rng.range(0.55, 0.8)));
    cairo_set_line_width(cr, r * rng.range(0.05, 0.09));
    // This lies inside the state that nightSide restores, so the round ends also apply to the
    // cyclone but do not carry over to the rim line.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
  }
  // one cyclone
  for (int k = 0; k < 3; ++k) {
    cairo_arc(cr, x - r * 0.35, y + r * 0.3, r * (0.06 + k * 0.06), k * 2.1, k * 2.1 + M_PI * 1.4);
    setColour(cr, pal::white.withAlpha(0.8));
    cairo_set_line_width(cr, r * 0.035);
    cairo_stroke(cr);
  }
  // raft cities' lights on the night side
  for (int i = 0; i < 9; ++i) {
    // Angles from -0.3 to 1.8 radians run from just above the right edge to just past the bottom,
    // around the darkest direction at about 0.79. nightSide is painted afterwards, so its shade
    // falls on these lights too.
    const double a = rng.range(-0.3, 1.8), d = r * rng.range(0.45, 0.9);
    softDisc(cr, x + std::cos(a) * d, y + std::sin(a) * d, r * 0.05, pal::gold.withAlpha(0.95));
  }
  nightSide(cr, x, y, r, hex(0xc8f4ff).withAlpha(0.8));
}

void chapterPlanet(cairo_t* cr, const std::string& chapter, double x, double y, double r) {
  // Any name other than varenne gets the Ostrel world, without an error. A further chapter needs
  // its own branch here, in writeIntro and in the flare picture.
  if (chapter == "varenne")
    varennePlanet(cr, x, y, r);
  else
    ostrelPlanet(cr, x, y, r);
}

void writeIntro(const std::string& resDir, const std::string& chapter) {
  // This folder matches the one addStory uses for the intro pictures. The layer names written
  // below are those pictures' names without .png, so the two must be renamed together.
  const std::filesystem::path dir =
      std::filesystem::path(resDir) / "res/anims" / ("intro_" + chapter);
  std::filesystem::create_directories(dir);
  // Binary mode keeps the line ends as plain newlines on every platform, so the written script is
  // the same everywhere.
  std::ofstream o(dir / "data.anim", std::ios::binary);
  o << "#length 4000\n#resolution 720,1280\n";
  // Writes a layer's starting state. Its keys have to follow straight after, between #keyframe and
  // #endData, because both helpers just append to the same stream and the order of calls is the
  // order in the script.
  auto layer = [&](const char* name, const char* blend, const char* pos, const char* scale,
                   double alpha, int in, int out) {
    o << "#newLayer\nlayerName = " << name << "\nblendmode = " << blend << "\nposition = " << pos
      << "\nscale = " << scale << "\nalpha = " << alpha << "\nrotation = 0\ninPoint = " << in
      << "\noutPoint = " << out << "\n#endLayer\n";
  };
  // A value holds the start, the curve name and the end, and time holds the matching start and end
  // within the 4000 of #length. For example, 0<easeOut>1 with 0/600 fades a layer in over the
  // first 600.
  auto key = [&](const char* layerProp, const std::string& value, const char* time) {
    o << "layer = " << layerProp << "\nvalue = " << value << "\ntime = " << time << "\n";
  };
  // Each world arrives in its own way: Varenne's orange star comes down through a heat flare
  // that turns slowly; Ostrel's blue world surfaces from below, bobbing like a buoy, under a
  // lighthouse beam that sweeps twice.
  const bool varenne = chapter == "varenne";
  layer("bg", "normal", "360,640", varenne ? "1,1" : "1.1,1.1", 0, 0, 4000);
  o << "#keyframe\n";
  key("bg/alpha", "0<easeOut>1", "0/600");
  // The scale starts at the value given to the layer, so there is no jump. It stays at 1 or more
  // in both versions, so a picture of frame size keeps covering the frame.
  key("bg/scale", varenne ? "1,1<linear>1.08,1.08" : "1.1,1.1<easeOut>1,1", "0/4000");
  key("bg/alpha", "1<smoothStep>0", "3400/4000");
  o << "#endData\n";
  if (varenne) {
    layer("planet", "normal", "360,380", "0.6,0.6", 0, 200, 4000);
    o << "#keyframe\n";
    key("planet/alpha", "0<easeOut>1", "200/1000");
    // Moves down by 220 to 360,600, the point where the flare layer is centred. The rotation ends
    // 800 later than the movement, so the planet is still settling after it arrives.
    key("planet/position", "360,380<easeOutExpo>360,600", "200/1800");
    key("planet/scale", "0.6,0.6<easeOut>1,1", "200/1800");
    key("planet/rotation", "-12<easeOut>0", "200/2600");
    key("planet/alpha", "1<acceleration>0", "3300/3900");
    o << "#endData\n";
    layer("flare", "add", "360,600", "0.4,0.4", 0, 900, 3200);
    o << "#keyframe\n";
    key("flare/alpha", "0<deceleration>1", "900/1300");
    key("flare/scale", "0.4,0.4<easeOut>1.6,1.6", "900/2200");
    key("flare/rotation", "0<linear>45", "900/3200");
    key("flare/alpha", "1<linear>0", "1300/3200");
    o << "#endData\n";
  } else {
    layer("planet", "normal", "360,1000", "0.9,0.9", 0, 200, 4000);
    o << "#keyframe\n";
    key("planet/alpha", "0<easeOut>1", "200/900");
    // The three moves join up: each starts at the place and time where the one before ended. The
    // planet overshoots to 570, sinks back to 615 and rests at 600, on the flare's centre.
    // Changing one end means changing the next start.
    key("planet/position", "360,1000<deceleration>360,570", "200/1500");
    key("planet/position", "360,570<easeInOut>360,615", "1500/2200");
    key("planet/position", "360,615<easeInOut>360,600", "2200/2900");
    key("planet/alpha", "1<acceleration>0", "3300/3900");
    o << "#endData\n";
    layer("flare", "add", "360,600", "1.2,1.2", 0, 700, 3400);
    o << "#keyframe\n";
    // Brightness peaks twice, at 1100 and at 2100, with a dip to 0.2 between them, while the
    // rotation below makes a single turn from -60 to 60.
    key("flare/alpha", "0<easeOut>0.9", "700/1100");
    key("flare/alpha", "0.9<acceleration>0.2", "1100/1700");
    key("flare/alpha", "0.2<easeOut>0.9", "1700/2100");
    key("flare/alpha", "0.9<linear>0", "2100/3400");
    key("flare/rotation", "-60<easeInOut>60", "700/3400");
    o << "#endData\n";
  }
  layer("title", "normal", "360,980", "1,1", 0, 1400, 4000);
  o << "#keyframe\n";
  key("title/alpha", "0<easeInOut>1", "1400/2200");
  // The title rises by 30 and ends at 980, the y given in its layer, in the same 800 as its
  // fade-in.
  key("title/y", "1010<easeOut>980", "1400/2200");
  key("title/alpha", "1<linear>0", "3400/3900");
  o << "#endData\n";
}

}  // namespace

// Fills both tables: r with functions that draw one picture each, and x with a job that writes the
// intro scripts. Neither runs here.
void addStory(Registry& r, Extras& x) {
  const std::string Y = "res/graphics/storyMode/";
  r[Y + "background.png"] = [](cairo_t* cr, const Entry& e) {
    screenBackground(cr, e, pal::night, hex(0x3a1464), 8, 360);
    planet(cr, 120, 1180, 200, hex(0xb08aff), hex(0x2a1060), 6, false, 101);
  };
  r[Y + "topbar.png"] = [](cairo_t* cr, const Entry& e) {
    verticalGradient(cr, 0, 0, e.width, e.height, pal::night, pal::navy.withAlpha(0.3));
    text(cr, Font::Display, 38, "STORY", e.width / 2.0, e.height / 2.0 - 6, pal::white, 12,
         pal::magenta);
  };
  r[Y + "bottom.png"] = [](cairo_t* cr, const Entry& e) {
    verticalGradient(cr, 0, 0, e.width, e.height, pal::night.withAlpha(0),
                     pal::night.withAlpha(0.95));
  };
  r[Y + "item.png"] = [](cairo_t* cr, const Entry& e) {
    // the chapter's own planet sits on the right, a picture per chapter
    panel(cr, 8, 8, e.width - 16, e.height - 16, 40, pal::magenta);
    Rng rng(e.path);
    starField(cr, rng, 30, 30, e.width - 60, e.height - 60, 40, 1.5);
  };
  r[Y + "locked.png"] = [](cairo_t* cr, const Entry& e) {
    roundRectPath(cr, 8, 8, e.width - 16, e.height - 16, 40);
    setColour(cr, pal::night.withAlpha(0.78));
    cairo_fill(cr);
    const double cx = e.width - 110, cy = e.height / 2.0;
    // The shackle is the upper half of a circle whose ends, at cy - 18, meet the top of the body.
    // The body is filled with the same translucent white because the colour is still set, so the
    // keyhole has to change it afterwards.
    cairo_arc(cr, cx, cy - 18, 26, M_PI, 2 * M_PI);
    setColour(cr, pal::white.withAlpha(0.85));
    cairo_set_line_width(cr, 10);
    cairo_stroke(cr);
    roundRectPath(cr, cx - 40, cy - 18, 80, 64, 12);
    cairo_fill(cr);
    cairo_arc(cr, cx, cy + 10, 8, 0, 2 * M_PI);
    setColour(cr, pal::night);
    cairo_fill(cr);
  };
  // Returns a drawing function that owns copies of the word and colour. The word passed in is a
  // temporary that ends with the calling statement, so capturing it by reference would leave the
  // stored function with a dead string.
  auto tag = [](const std::string& word, const Colour& c) {
    return [word, c](cairo_t* cr, const Entry& e) {
      roundRectPath(cr, 3, 3, e.width - 6, e.height - 6, (e.height - 6) / 2.0);
      setColour(cr, c);
      cairo_fill(cr);
      text(cr, Font::Display, 20, word, e.width / 2.0, e.height / 2.0, pal::ink);
    };
  };
  r[Y + "mainstory.png"] = tag("MAIN", pal::gold);
  r[Y + "substroy.png"] = tag("SIDE", pal::cyan);
  r[Y + "item_fx.png"] = [](cairo_t* cr, const Entry& e) {
    eachFrame(cr, e, [](cairo_t* c, int, double t) { fxFrame(c, t); });
  };
  r[Y + "dim_item.png"] = [](cairo_t* cr, const Entry& e) { cover(cr, e, 0.82); };
  r[Y + "dim_item_under.png"] = [](cairo_t* cr, const Entry& e) {
    verticalGradient(cr, 0, 0, e.width, e.height, pal::night.withAlpha(0), pal::night);
  };
  r[Y + "chapterItem.png"] = [](cairo_t* cr, const Entry& e) {
    panel(cr, 6, 6, e.width - 12, e.height - 12, 26, pal::cyan);
  };
  const std::string W = "res/graphics/mission/";
  r[W + "bg.png"] = [](cairo_t* cr, const Entry& e) {
    screenBackground(cr, e, pal::night, hex(0x102a5a), 7, 340);
    sceneTarget(cr, e);
  };
  r[W + "panel.png"] = [](cairo_t* cr, const Entry& e) {
    panel(cr, 6, 6, e.width - 12, e.height - 12, 36, pal::magenta);
  };
  r[W + "seperator.png"] = [](cairo_t* cr, const Entry& e) {
    verticalGradient(cr, 0, 0, e.width, e.height, pal::cyan.withAlpha(0.9),
                     pal::magenta.withAlpha(0.9));
  };
  r[W + "objectBox.png"] = [](cairo_t* cr, const Entry& e) {
    panel(cr, 6, 6, e.width - 12, e.height - 12, 30, pal::gold, 0.8);
  };
  r[W + "list_detail.png"] = [](cairo_t* cr, const Entry& e) {
    roundRectPath(cr, 4, 4, e.width - 8, e.height - 8, 24);
    setColour(cr, pal::navy.withAlpha(0.85));
    cairo_fill_preserve(cr);
    setColour(cr, pal::cyan.withAlpha(0.6));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
  };
  for (int i = 1; i <= 3; ++i) {
    r[W + "star_" + std::to_string(i) + "_enabled.png"] = [i](cairo_t* cr, const Entry& e) {
      star(cr, e, i, true);
    };
    r[W + "star_" + std::to_string(i) + "_disabled.png"] = [i](cairo_t* cr, const Entry& e) {
      star(cr, e, i, false);
    };
  }
  r[W + "button_start.png"] = [](cairo_t* cr, const Entry& e) {
    buttonPicture(cr, e, "START", hex(0xffd35c), hex(0xff5a9a), 24);
  };
  r[W + "button_back.png"] = [](cairo_t* cr, const Entry& e) {
    buttonPicture(cr, e, "BACK", hex(0x5a6494), hex(0x262c58), 24);
  };
  r[W + "thumb_dialogue.png"] = [](cairo_t* cr, const Entry& e) {
    roundRectPath(cr, 3, 3, e.width - 6, e.height - 6, 20);
    setColour(cr, pal::violet);
    cairo_fill(cr);
    // The bubble spans x 22 to 104 and y 30 to 84. The three dots at x 44, 63 and 82 are centred
    // on its middle at 63,57, and the tail starts on its lower edge, so these numbers move
    // together.
    roundRectPath(cr, 22, 30, 82, 54, 16);
    setColour(cr, pal::white);
    cairo_fill(cr);
    cairo_move_to(cr, 40, 84);
    cairo_line_to(cr, 36, 100);
    cairo_line_to(cr, 56, 84);
    cairo_fill(cr);
    for (int k = 0; k < 3; ++k) {
      cairo_arc(cr, 44 + k * 19, 57, 5, 0, 2 * M_PI);
      setColour(cr, pal::magenta);
      cairo_fill(cr);
    }
  };
  r[W + "thumb_mission.png"] = [](cairo_t* cr, const Entry& e) {
    roundRectPath(cr, 3, 3, e.width - 6, e.height - 6, 20);
    setColour(cr, hex(0x1a2a6a));
    cairo_fill(cr);
    rocket(cr, 63, 60, 90, 35, hex(0xdfe6ff));
  };
  r["res/datas/COMMON/unknown.png"] = [](cairo_t* cr, const Entry& e) {
    Rng rng(e.path);
    spaceBackground(cr, e.width, e.height, rng, pal::night, pal::violet, 3, 80);
    planet(cr, e.width / 2.0, e.height / 2.0 - 10, 70, hex(0x8a94c8), hex(0x2a2f58), 3, true, 111);
    text(cr, Font::Display, 30, "NO IMAGE", e.width / 2.0, e.height - 50,
         pal::white.withAlpha(0.8));
  };
  const std::string B = "res/story/bg/";
  // the ship from outside, the cockpit from inside: two places, two pictures
  r[B + "spaceship.png"] = [](cairo_t* cr, const Entry& e) { shipExterior(cr, e); };
  r[B + "cockpit.png"] = [](cairo_t* cr, const Entry& e) { shipInterior(cr, e, true); };
  r[B + "space.png"] = [](cairo_t* cr, const Entry& e) {
    // deep space, far from any world: a galaxy and one small moon
    screenBackground(cr, e, pal::night, pal::navy, 6, 520);
    galaxySwirl(cr, 470, 360, 190);
    planet(cr, 150, 620, 46, hex(0xd8dcf0), hex(0x3a4068), 2, false, 121);
  };
  // in orbit: the chapter's own world seen from the ship, as the lines there describe it;
  // Varenne's curve fills the lower sky, Ostrel hangs high with the ship passing its moon
  r[B + "varenne_orbit.png"] = [](cairo_t* cr, const Entry& e) {
    screenBackground(cr, e, pal::night, hex(0x2a1030), 5, 480);
    // With its centre at y 1380 and radius 820, the planet's top is at y 560, and in a 720 by 1280
    // picture just a broad cap shows.
    chapterPlanet(cr, "varenne", 360, 1380, 820);
    // At x 130 the planet's edge lies near y 593. The bright core ends at 584, just clear of it,
    // while the wider glow spills over the planet because it is painted later.
    softDisc(cr, 130, 560, 90, hex(0xfff0c0).withAlpha(0.8));
    softDisc(cr, 130, 560, 24, pal::white);
  };
  r[B + "ostrel_orbit.png"] = [](cairo_t* cr, const Entry& e) {
    screenBackground(cr, e, pal::night, hex(0x0a2a5a), 6, 520);
    chapterPlanet(cr, "ostrel", 560, 380, 300);
    planet(cr, 150, 760, 60, hex(0xc8d0e0), hex(0x2a3050), 2, false, 131);
  };
  r[B + "nebula.png"] = [](cairo_t* cr, const Entry& e) {
    screenBackground(cr, e, hex(0x1a0a3a), hex(0x3a0a4a), 18, 420);
  };
  r[B + "varenne.png"] = [](cairo_t* cr, const Entry& e) { desert(cr, e, false); };
  r[B + "varenne_night.png"] = [](cairo_t* cr, const Entry& e) { desert(cr, e, true); };
  r[B + "ostrel.png"] = [](cairo_t* cr, const Entry& e) { ocean(cr, e, false); };
  r[B + "ostrel_station.png"] = [](cairo_t* cr, const Entry& e) { ocean(cr, e, true); };
  const struct {
    const char* id;
    const char* title;
    uint32_t sky;
  } chapters[] = {{"varenne", "VARENNE", 0x4a1a30}, {"ostrel", "OSTREL", 0x0a2a5a}};
  // The id serves as folder name, part of a file name and the name chapterPlanet compares with, so
  // it must be spelled the same in each place. The values are copied because the lambdas outlive
  // this array.
  for (const auto& c : chapters) {
    const std::string A = std::string("res/anims/intro_") + c.id + "/";
    const std::string id = c.id, title = c.title;
    const uint32_t sky = c.sky;
    r[Y + "planet_" + id + ".png"] = [id](cairo_t* cr, const Entry& e) {
      // At 0.34 of the width the larger halo, 1.4 times the radius, reaches 0.476 of the width and
      // still fits in the picture. A bigger factor would cut the glow off at the edges.
      chapterPlanet(cr, id, e.width / 2.0, e.height / 2.0, e.width * 0.34);
    };
    r[A + "bg.png"] = [sky](cairo_t* cr, const Entry& e) {
      screenBackground(cr, e, pal::night, hex(sky), 10, 480);
    };
    r[A + "planet.png"] = [id](cairo_t* cr, const Entry& e) {
      chapterPlanet(cr, id, e.width / 2.0, e.height / 2.0, 170);
    };
    r[A + "flare.png"] = [id](cairo_t* cr, const Entry& e) {
      const double cx = e.width / 2.0, cy = e.height / 2.0;
      if (id == "varenne") {  // the orange star's heat: a warm glow with faint rays
        softDisc(cr, cx, cy, e.width * 0.48, pal::gold.withAlpha(0.5));
        softDisc(cr, cx, cy, e.width * 0.22, pal::white.withAlpha(0.55));
        sparkle(cr, cx, cy, e.width * 0.34, pal::white.withAlpha(0.3));
        return;
      }
      // a lighthouse's beam: two soft wedges either side of a pale glow
      for (double side : {0.0, M_PI}) {
        cairo_pattern_t* fade = cairo_pattern_create_radial(cx, cy, 0, cx, cy, e.width * 0.5);
        cairo_pattern_add_color_stop_rgba(fade, 0, 1, 1, 1, 0.55);
        cairo_pattern_add_color_stop_rgba(fade, 1, 0.75, 0.95, 1, 0);
        cairo_move_to(cr, cx, cy);
        cairo_line_to(cr, cx + std::cos(side - 0.16) * e.width,
                      cy + std::sin(side - 0.16) * e.width);
        cairo_line_to(cr, cx + std::cos(side + 0.16) * e.width,
                      cy + std::sin(side + 0.16) * e.width);
        cairo_close_path(cr);
        cairo_set_source(cr, fade);
        cairo_fill(cr);
        cairo_pattern_destroy(fade);
      }
      softDisc(cr, cx, cy, e.width * 0.25, pal::cyan.withAlpha(0.5));
    };
    r[A + "title.png"] = [title](cairo_t* cr, const Entry& e) {
      text(cr, Font::Display, 76, title, e.width / 2.0, e.height / 2.0 - 20, pal::white, 22,
           pal::magenta);
      text(cr, Font::Light, 22, "a new stop on the journey", e.width / 2.0, e.height / 2.0 + 50,
           pal::cyan);
    };
  }
  // The chapter ids are listed again here, apart from the chapters array, so a new entry there
  // gets its pictures but no script until a call is added.
  x["story"] = [](const std::string& resDir) {
    writeIntro(resDir, "varenne");
    writeIntro(resDir, "ostrel");
  };
}

}  // namespace artgen
