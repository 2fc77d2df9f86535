// Shared pictures: popups, connection and touch effects, the global overlay, bottom-row buttons.
#include <cmath>

#include "drawers.h"

namespace artgen {

namespace {

// Fills a registry with drawers for shared interface pictures such as popup backgrounds, buttons,
// the wait spinner and the touch effect. addCommon only stores lambdas under resource paths; the
// painting happens when one is called with a cairo context and an Entry, which supplies the
// picture's size, path and frame count. Later calls paint over earlier ones, so the order inside a
// drawer is the order of its layers. The two animations go through eachFrame, and their helpers
// centre the drawing on (100, 100).
void fullDim(cairo_t* cr, const Entry& e, double alpha) {
  cairo_rectangle(cr, 0, 0, e.width, e.height);
  setColour(cr, pal::night.withAlpha(alpha));
  cairo_fill(cr);
}

// A spinning ring of orbiting dots: the wait symbol.
void orbitSpinner(cairo_t* cr, double t) {
  const double cx = 100, cy = 100;
  cairo_arc(cr, cx, cy, 58, 0, 2 * M_PI);
  setColour(cr, pal::cyan.withAlpha(0.25));
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  for (int k = 0; k < 8; ++k) {
    // One unit of t is a whole turn, so t = 1 would match t = 0 and the animation closes on
    // itself. The angle grows clockwise on screen, and fade rises with k, so dot 7 is the bright
    // head and the dots behind it fade out.
    const double a = 2 * M_PI * (t + k / 8.0);
    const double fade = (k + 1) / 8.0;
    softDisc(cr, cx + std::cos(a) * 58, cy + std::sin(a) * 58, 10 + 8 * fade,
             (k % 2 ? pal::magenta : pal::cyan).withAlpha(0.35 * fade));
    cairo_arc(cr, cx + std::cos(a) * 58, cy + std::sin(a) * 58, 3 + 4 * fade, 0, 2 * M_PI);
    setColour(cr, pal::white.withAlpha(fade));
    cairo_fill(cr);
  }
  // a tiny rocket riding the ring
  const double a = 2 * M_PI * (t + 1.0);
  // Adding 1.0 is a full turn, which puts the rocket on dot 0's angle, an eighth of a turn ahead
  // of the bright dot 7. The heading is in degrees and turns with the angle.
  rocket(cr, cx + std::cos(a) * 58, cy + std::sin(a) * 58, 34, a * 180 / M_PI + 180, pal::white);
  planet(cr, cx, cy, 22, pal::gold, hex(0xb0522a), 3, false, 7);
}

// Expects t from 0 to 1. The cubic ease-out throws the rings outwards early while the opacity
// falls evenly: at t = 0.5 grow is already 0.875, so the outer ring has radius 75.25 of its final
// 84, at half opacity.
void touchBurst(cairo_t* cr, double t) {
  const double cx = 100, cy = 100;
  const double grow = 1 - std::pow(1 - t, 3);
  const double fade = 1 - t;
  cairo_arc(cr, cx, cy, 14 + 70 * grow, 0, 2 * M_PI);
  glowStroke(cr, pal::cyan.withAlpha(fade), 3 + 4 * fade, 10);
  cairo_new_path(cr);
  cairo_arc(cr, cx, cy, 8 + 50 * grow, 0, 2 * M_PI);
  setColour(cr, pal::magenta.withAlpha(0.7 * fade));
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  for (int k = 0; k < 6; ++k) {
    const double a = k * M_PI / 3 + 0.3;
    const double d = 20 + 70 * grow;
    sparkle(cr, cx + std::cos(a) * d, cy + std::sin(a) * d, 10 * fade + 2,
            (k % 2 ? pal::gold : pal::white).withAlpha(fade));
  }
  // The flash reaches zero opacity exactly at t = 0.4, and the condition keeps the alpha from
  // going negative after that.
  if (t < 0.4) softDisc(cr, cx, cy, 40 * (1 - t), pal::white.withAlpha(0.8 * (1 - t / 0.4)));
}

}  // namespace

void addCommon(Registry& r) {
  const std::string C = "res/graphics/common/";
  r[C + "popup_bg.png"] = [](cairo_t* cr, const Entry& e) {
    fullDim(cr, e, 0.72);
    panel(cr, 50, 470, 620, 440, 36, pal::cyan, 1.0);  // opaque: a popup may sit on another
    sparkle(cr, 92, 508, 14, pal::gold);
    sparkle(cr, 628, 872, 10, pal::magenta);
  };
  r[C + "popup_common.png"] = [](cairo_t* cr, const Entry& e) {
    fullDim(cr, e, 0.78);
    panel(cr, 40, 250, 640, 780, 40, pal::magenta, 1.0);
    Rng rng(e.path);
    starField(cr, rng, 60, 270, 600, 740, 60, 1.6);
  };
  r[C + "button_yes.png"] = [](cairo_t* cr, const Entry& e) {
    buttonPicture(cr, e, "", hex(0x40e0ff), hex(0x2a62d8));
  };
  r[C + "button_no.png"] = [](cairo_t* cr, const Entry& e) {
    buttonPicture(cr, e, "", hex(0xff6ad8), hex(0x7a2ab8));
  };
  r[C + "popup_sepBar.png"] = [](cairo_t* cr, const Entry& e) {
    // The ends keep their cyan and magenta at zero alpha, so the bar is tinted as it fades out
    // from the white middle.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, e.width, 0);
    cairo_pattern_add_color_stop_rgba(p, 0, pal::cyan.r, pal::cyan.g, pal::cyan.b, 0);
    cairo_pattern_add_color_stop_rgba(p, 0.5, 1, 1, 1, 1);
    cairo_pattern_add_color_stop_rgba(p, 1, pal::magenta.r, pal::magenta.g, pal::magenta.b, 0);
    cairo_rectangle(cr, 0, 0, e.width, e.height);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  };
  r[C + "popup_slide.png"] = [](cairo_t* cr, const Entry& e) {
    panel(cr, 4, 6, e.width - 8, e.height - 12, 26, pal::gold);
    starShape(cr, 36, e.height / 2.0, 18, 0.45, 0);
    setColour(cr, pal::gold);
    cairo_fill(cr);
  };
  r[C + "mask.png"] = [](cairo_t* cr, const Entry& e) {
    // Clear inside 0.42 of the height, then darker up to 0.75 of it. Cairo pads a gradient beyond
    // its last stop, so corners further out stay at 0.45.
    cairo_pattern_t* p =
        cairo_pattern_create_radial(e.width / 2.0, e.height / 2.0, e.height * 0.42, e.width / 2.0,
                                    e.height / 2.0, e.height * 0.75);
    cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0.05, 0);
    cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0.05, 0.45);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
  };
  r[C + "dataChecking.png"] = [](cairo_t* cr, const Entry& e) {
    screenBackground(cr, e, pal::night, pal::violet);
    planet(cr, 360, 560, 120, hex(0x6fd8ff), hex(0x22307a), 5, true, 3);
    text(cr, Font::Display, 34, "CHECKING DATA", 360, 800, pal::white, 10);
    text(cr, Font::Light, 22, "preparing your journey...", 360, 850, pal::cyan);
  };
  r[C + "connecting.png"] = [](cairo_t* cr, const Entry& e) {
    // The phase is worked out from the frame index instead of the third argument: i / frames stops
    // short of 1, so the last frame does not repeat the first.
    eachFrame(cr, e, [&](cairo_t* c, int i, double) { orbitSpinner(c, i / double(e.frames)); });
  };
  r[C + "TouchEffect.png"] = [](cairo_t* cr, const Entry& e) {
    eachFrame(cr, e, [](cairo_t* c, int, double t) { touchBurst(c, t); });
  };
  const struct {
    const char* name;
    const char* label;
    uint32_t a, b;
  } buttons[] = {{"option", "OPTION", 0x8a6bff, 0x3a2a9a},
                 {"sync", "SYNC", 0x3ef2ff, 0x2656b8},
                 {"back", "BACK", 0x5a6494, 0x262c58},
                 {"start", "START", 0xffd35c, 0xff5a9a}};
  for (const auto& b : buttons) {
    // The drawer outlives this function and its local table, so the label and colours are copied
    // and captured by value.
    const std::string label = b.label;
    const uint32_t ca = b.a, cb = b.b;
    r[C + "button_" + b.name + ".png"] = [=](cairo_t* cr, const Entry& e) {
      buttonPicture(cr, e, label, hex(ca), hex(cb), 24);
    };
  }
}

}  // namespace artgen
