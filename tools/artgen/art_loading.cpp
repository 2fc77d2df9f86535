// The loading screen: backdrop, fourteen pieces of scenery, tip plate, dim bands and lamps.
#include <cmath>

#include "drawers.h"

namespace artgen {

// Registers the drawers for a loading screen: a backdrop, numbered pieces of scenery from planets
// to the title, a tip plate, a dimming gradient and two states of a lamp. The local helper piece
// turns a number into a file name and stores the lambda under it, so the numbers here fix the
// names of the pictures. No picture is painted during registration; a drawer paints when it is
// called with a context and an Entry. Most pieces are placed from the Entry's width and height,
// and the ones with random detail build their own generator from the Entry's path.
void addLoading(Registry& r) {
  const std::string L = "res/graphics/loading/";
  r[L + "background.png"] = [](cairo_t* cr, const Entry& e) {
    screenBackground(cr, e, pal::night, hex(0x241052), 8, 420);
    sceneWarp(cr, e);
  };
  // Captures the registry and the prefix by reference, which is fine because it is called only
  // within this function. The drawer itself is moved into the registry and outlives it.
  auto piece = [&](int n, Drawer d) { r[L + std::to_string(n) + ".png"] = std::move(d); };
  piece(1, [](cairo_t* cr, const Entry& e) {
    planet(cr, e.width / 2.0, e.height / 2.0, 150, hex(0x7a8cff), hex(0x1e1660), 6, false, 11);
  });
  piece(2, [](cairo_t* cr, const Entry& e) {
    planet(cr, e.width / 2.0, e.height / 2.0, 80, hex(0xffb36b), hex(0x8a2a5a), 5, true, 12);
  });
  piece(3, [](cairo_t* cr, const Entry& e) {
    planet(cr, e.width / 2.0, e.height / 2.0, 52, hex(0xe8ecff), hex(0x5a6494), 2, false, 13);
  });
  piece(4, [](cairo_t* cr, const Entry& e) {
    // The generator belongs to this call and starts from the picture's path, so numbers drawn for
    // other pictures do not shift the cloud. Discs 0, 3, 6, 9 and 12 are violet and the other nine
    // magenta, and their low alpha builds up where they overlap.
    Rng rng(e.path);
    for (int i = 0; i < 14; ++i)
      softDisc(cr, rng.range(180, 460), rng.range(120, 300), rng.range(60, 170),
               (i % 3 ? pal::magenta : pal::violet).withAlpha(0.22));
  });
  piece(5, [](cairo_t* cr, const Entry& e) {
    Rng rng(e.path);
    starField(cr, rng, 20, 20, e.width - 40, e.height - 40, 120, 2.6);
    for (int i = 0; i < 6; ++i)
      sparkle(cr, rng.range(40, e.width - 40), rng.range(40, e.height - 40), rng.range(8, 18),
              pal::white);
  });
  piece(6, [](cairo_t* cr, const Entry& e) {
    rocket(cr, e.width / 2.0, e.height / 2.0 - 20, 120, 20, hex(0xdfe6ff));
  });
  piece(7, [](cairo_t* cr, const Entry& e) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, e.width, 0);
    cairo_pattern_add_color_stop_rgba(p, 0, pal::cyan.r, pal::cyan.g, pal::cyan.b, 0);
    cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0.9);
    // The tail is a triangle with its tip at the left and a base 28 high at the head. The gradient
    // runs across the whole width, so the tip is almost clear, and the disc drawn last covers the
    // blunt end.
    cairo_move_to(cr, 10, e.height / 2.0);
    cairo_line_to(cr, e.width - 40, e.height / 2.0 - 14);
    cairo_line_to(cr, e.width - 40, e.height / 2.0 + 14);
    cairo_close_path(cr);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    softDisc(cr, e.width - 40, e.height / 2.0, 40, pal::white);
  });
  piece(8, [](cairo_t* cr, const Entry& e) {
    Rng rng(e.path);
    for (int i = 0; i < 14; ++i)
      softDisc(cr, rng.range(160, 400), rng.range(160, 400), rng.range(60, 160),
               (i % 3 ? pal::cyan : pal::violet).withAlpha(0.2));
  });
  piece(9, [](cairo_t* cr, const Entry& e) {
    sparkle(cr, e.width / 2.0, e.height / 2.0, 90, pal::white);
    sparkle(cr, e.width / 2.0, e.height / 2.0, 40, pal::gold);
  });
  piece(10, [](cairo_t* cr, const Entry& e) {
    for (int k = 0; k < 3; ++k) {
      cairo_save(cr);
      cairo_translate(cr, e.width / 2.0, e.height / 2.0);
      cairo_rotate(cr, -0.3 + k * 0.25);
      cairo_scale(cr, 1.0, 0.35 + k * 0.12);
      cairo_arc(cr, 0, 0, 330 - k * 60, 0, 2 * M_PI);
      // Restoring before the stroke matters: the path keeps its squashed shape, but the pen is no
      // longer scaled, so the line has an even width. For k = 0 the circle of radius 330 becomes
      // an ellipse with half-axes 330 and 115.5.
      cairo_restore(cr);
      glowStroke(cr, (k == 1 ? pal::magenta : pal::cyan).withAlpha(0.5), 2, 8);
      cairo_new_path(cr);
    }
  });
  piece(11, [](cairo_t* cr, const Entry&) {
    const double pts[][2] = {{40, 260}, {100, 180}, {170, 200}, {220, 110}, {280, 60}, {250, 230}};
    cairo_move_to(cr, pts[0][0], pts[0][1]);
    // The chain joins points 0 to 4 and stops there. Point 5 hangs on a separate branch from point
    // 2, so a new point needs its own line here, while the loop below gives it a sparkle by
    // itself.
    for (int i = 1; i < 5; ++i) cairo_line_to(cr, pts[i][0], pts[i][1]);
    cairo_move_to(cr, pts[2][0], pts[2][1]);
    cairo_line_to(cr, pts[5][0], pts[5][1]);
    glowStroke(cr, pal::cyan.withAlpha(0.6), 1.5, 6);
    cairo_new_path(cr);
    for (const auto& p : pts) sparkle(cr, p[0], p[1], 12, pal::white);
  });
  piece(12, [](cairo_t* cr, const Entry& e) {
    const double cx = e.width / 2.0, cy = e.height / 2.0;
    for (int s : {-1, 1}) {
      // A rectangle is placed by its left edge, so the left panel is shifted by its own width of
      // 70. The two span cx - 100 to cx - 30 and cx + 30 to cx + 100, leaving 2 on each side of
      // the body.
      roundRectPath(cr, cx + s * 30 + (s < 0 ? -70 : 0), cy - 22, 70, 44, 4);
      setColour(cr, hex(0x2a62d8));
      cairo_fill_preserve(cr);
      glowStroke(cr, pal::cyan, 2, 4);
      cairo_new_path(cr);
    }
    roundRectPath(cr, cx - 28, cy - 34, 56, 68, 12);
    setColour(cr, hex(0xdfe6ff));
    cairo_fill_preserve(cr);
    setColour(cr, pal::ink);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    // With y pointing down, the angles from pi to 2 pi trace the upper half of the circle, and the
    // fill closes it along a flat base.
    cairo_arc(cr, cx, cy - 52, 14, M_PI, 2 * M_PI);
    setColour(cr, pal::gold);
    cairo_fill(cr);
  });
  piece(13, [](cairo_t* cr, const Entry& e) {
    Rng rng(e.path);
    const double cx = e.width / 2.0, cy = e.height / 2.0;
    for (int i = 0; i < 12; ++i) {
      // Twelve corners, 30 degrees apart, each with its own distance from the centre, give the
      // ragged outline. The factor 0.8 on y flattens it.
      const double a = i * M_PI / 6, rr = rng.range(44, 60);
      if (i == 0)
        cairo_move_to(cr, cx + std::cos(a) * rr, cy + std::sin(a) * rr * 0.8);
      else
        cairo_line_to(cr, cx + std::cos(a) * rr, cy + std::sin(a) * rr * 0.8);
    }
    cairo_close_path(cr);
    setColour(cr, hex(0x6b5a8a));
    cairo_fill_preserve(cr);
    setColour(cr, hex(0xb8a8e0));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    for (int i = 0; i < 3; ++i) {
      cairo_arc(cr, cx + rng.range(-25, 25), cy + rng.range(-18, 18), rng.range(5, 9), 0, 2 * M_PI);
      setColour(cr, hex(0x3e3060));
      cairo_fill(cr);
    }
  });
  piece(14, [](cairo_t* cr, const Entry& e) {
    text(cr, Font::Display, 62, "TENVRA LOOM", e.width / 2.0, e.height / 2.0 - 12, pal::white, 18,
         pal::magenta);
    text(cr, Font::Light, 20, "a rhythm journey through the stars", e.width / 2.0,
         e.height / 2.0 + 48, pal::cyan);
  });
  r[L + "tip.png"] = [](cairo_t* cr, const Entry& e) {
    // A corner radius of half the panel's height makes the ends fully round. A height of 68, for
    // example, gives a panel 60 high with radius 30.
    panel(cr, 4, 4, e.width - 8, e.height - 8, (e.height - 8) / 2.0, pal::cyan, 0.8);
    rocket(cr, 34, e.height / 2.0, 34, 45, hex(0xdfe6ff));
    text(cr, Font::Display, 20, "TIP", 84, e.height / 2.0, pal::gold);
    text(cr, Font::Light, 19, "Tap along with the stars as they reach the line", 340,
         e.height / 2.0, pal::white);
  };
  r[L + "underdim.png"] = [](cairo_t* cr, const Entry& e) {
    verticalGradient(cr, 0, 0, e.width, e.height, pal::night.withAlpha(0),
                     pal::night.withAlpha(0.95));
  };
  r[L + "loading_0.png"] = [](cairo_t* cr, const Entry& e) {
    cairo_arc(cr, e.width / 2.0, e.height / 2.0, 14, 0, 2 * M_PI);
    setColour(cr, hex(0x2a2f66));
    cairo_fill_preserve(cr);
    setColour(cr, hex(0x5a6494));
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
  };
  // The lit state has a glow and a plain white disc of radius 12, where the unlit one is a dark
  // disc of radius 14 with a rim.
  r[L + "loading_1.png"] = [](cairo_t* cr, const Entry& e) {
    softDisc(cr, e.width / 2.0, e.height / 2.0, 24, pal::cyan);
    cairo_arc(cr, e.width / 2.0, e.height / 2.0, 12, 0, 2 * M_PI);
    setColour(cr, pal::white);
    cairo_fill(cr);
  };
}

}  // namespace artgen
