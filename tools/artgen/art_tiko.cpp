// The guide tiko: a small space cat in a round helmet. The body picture has no face; the face
// parts are drawn at twice the size they appear, centred on their own pictures, so that at half
// scale and the renderer's offsets they sit on the visor.
#include <cmath>

#include "drawers.h"

namespace artgen {

namespace {

// Body picture frame: 900 x 2080 (tall enough for the ears and the antenna star), its centre is
// the character's origin.
constexpr double kOx = 450, kOy = 1040;
constexpr double kHeadX = kOx - 10, kHeadY = kOy - 615;

const Colour kShell = hex(0xf4f1ff), kShade = hex(0xb9a8f0), kLine = hex(0x2a1c5c);
const Colour kVisor = hex(0xfff6fb), kEye = hex(0x1e1746);

void earPath(cairo_t* cr, double side) {
  cairo_move_to(cr, kHeadX + side * 95, kHeadY - 185);
  cairo_curve_to(cr, kHeadX + side * 150, kHeadY - 300, kHeadX + side * 190, kHeadY - 330,
                 kHeadX + side * 215, kHeadY - 320);
  cairo_curve_to(cr, kHeadX + side * 240, kHeadY - 280, kHeadX + side * 240, kHeadY - 190,
                 kHeadX + side * 215, kHeadY - 110);
  cairo_close_path(cr);
}

void tailPath(cairo_t* cr) {
  cairo_move_to(cr, kOx + 130, kOy + 60);
  cairo_curve_to(cr, kOx + 300, kOy + 40, kOx + 330, kOy - 160, kOx + 250, kOy - 260);
}

// The character's shapes filled and edged with one colour (for the mystery cover): the same
// paths as the body, each stroked a little wider than the body's outlines so none shows.
void silhouette(cairo_t* cr, const Colour& c) {
  setColour(cr, c);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  auto cover = [cr](double width = 14) {
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
  };
  tailPath(cr);
  cairo_set_line_width(cr, 60);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);
  starShape(cr, kOx + 250, kOy - 270, 44, 0.45, 0.3);
  cover();
  for (double s : {-1.0, 1.0}) {
    roundRectPath(cr, kOx + s * 95 - 55, kOy + 60, 110, 300, 50);
    cover();
    roundRectPath(cr, kOx + s * 95 - 62, kOy + 300, 124, 120, 56);
    cover();
    cairo_save(cr);
    cairo_translate(cr, kOx + s * 175, kOy - 330);
    cairo_rotate(cr, -s * 0.25);
    roundRectPath(cr, -45, 0, 90, 280, 45);
    cairo_restore(cr);
    cover();
    cairo_arc(cr, kOx + s * 212, kOy - 70, 50, 0, 2 * M_PI);
    cover();
    earPath(cr, s);
    cover();
  }
  roundRectPath(cr, kOx - 170, kOy - 420, 340, 520, 150);
  cover();
  cairo_move_to(cr, kOx - 190, kOy - 420);
  cairo_curve_to(cr, kOx - 60, kOy - 360, kOx + 60, kOy - 360, kOx + 190, kOy - 420);
  cairo_line_to(cr, kOx + 185, kOy - 350);
  cairo_curve_to(cr, kOx + 60, kOy - 300, kOx - 60, kOy - 300, kOx - 185, kOy - 350);
  cairo_close_path(cr);
  cover();
  cairo_move_to(cr, kOx + 110, kOy - 340);
  cairo_curve_to(cr, kOx + 170, kOy - 250, kOx + 150, kOy - 190, kOx + 200, kOy - 140);
  cairo_line_to(cr, kOx + 130, kOy - 140);
  cairo_curve_to(cr, kOx + 100, kOy - 200, kOx + 90, kOy - 260, kOx + 60, kOy - 330);
  cairo_close_path(cr);
  cover();
  cairo_save(cr);
  cairo_translate(cr, kHeadX, kHeadY);
  cairo_scale(cr, 1.0, 0.9);
  cairo_arc(cr, 0, 0, 245, 0, 2 * M_PI);
  cairo_restore(cr);
  cover(16);
  cairo_move_to(cr, kHeadX, kHeadY - 215);
  cairo_line_to(cr, kHeadX + 30, kHeadY - 330);
  cairo_set_line_width(cr, 16);
  cairo_stroke(cr);
  starShape(cr, kHeadX + 34, kHeadY - 350, 38, 0.45, 0.2);
  cover();
}

void outlined(cairo_t* cr, const Colour& fill, double width = 7) {
  setColour(cr, fill);
  cairo_fill_preserve(cr);
  setColour(cr, kLine);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
}

void shellFill(cairo_t* cr, double x0, double y0, double x1, double y1) {
  cairo_pattern_t* p = cairo_pattern_create_linear(x0, y0, x1, y1);
  cairo_pattern_add_color_stop_rgba(p, 0, kShell.r, kShell.g, kShell.b, 1);
  cairo_pattern_add_color_stop_rgba(p, 1, kShade.r, kShade.g, kShade.b, 1);
  cairo_set_source(cr, p);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(p);
  setColour(cr, kLine);
  cairo_set_line_width(cr, 7);
  cairo_stroke(cr);
}

void body(cairo_t* cr) {
  // tail with a star at its tip
  tailPath(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  setColour(cr, kLine);
  cairo_set_line_width(cr, 54);
  cairo_stroke_preserve(cr);
  setColour(cr, kShade);
  cairo_set_line_width(cr, 40);
  cairo_stroke(cr);
  softDisc(cr, kOx + 250, kOy - 270, 70, pal::gold.withAlpha(0.7));
  starShape(cr, kOx + 250, kOy - 270, 40, 0.45, 0.3);
  outlined(cr, pal::gold, 5);
  // legs and boots
  for (double s : {-1.0, 1.0}) {
    roundRectPath(cr, kOx + s * 95 - 55, kOy + 60, 110, 300, 50);
    shellFill(cr, kOx, kOy + 60, kOx, kOy + 360);
    roundRectPath(cr, kOx + s * 95 - 62, kOy + 300, 124, 120, 56);
    outlined(cr, pal::violet.mix(pal::magenta, 0.3));
  }
  // arms
  for (double s : {-1.0, 1.0}) {
    cairo_save(cr);
    cairo_translate(cr, kOx + s * 175, kOy - 330);
    cairo_rotate(cr, -s * 0.25);
    roundRectPath(cr, -45, 0, 90, 280, 45);
    cairo_restore(cr);
    shellFill(cr, kOx, kOy - 330, kOx, kOy - 50);
    cairo_arc(cr, kOx + s * 212, kOy - 70, 50, 0, 2 * M_PI);
    outlined(cr, pal::white);
  }
  // suit
  roundRectPath(cr, kOx - 170, kOy - 420, 340, 520, 150);
  shellFill(cr, kOx - 170, kOy - 420, kOx + 170, kOy + 100);
  roundRectPath(cr, kOx - 150, kOy + 20, 300, 60, 30);
  outlined(cr, pal::violet, 5);
  cairo_arc(cr, kOx, kOy - 190, 72, 0, 2 * M_PI);
  outlined(cr, pal::navy, 6);
  softDisc(cr, kOx, kOy - 190, 60, pal::cyan.withAlpha(0.8));
  starShape(cr, kOx, kOy - 190, 44, 0.45, 0);
  setColour(cr, pal::white);
  cairo_fill(cr);
  // scarf
  cairo_move_to(cr, kOx - 190, kOy - 420);
  cairo_curve_to(cr, kOx - 60, kOy - 360, kOx + 60, kOy - 360, kOx + 190, kOy - 420);
  cairo_line_to(cr, kOx + 185, kOy - 350);
  cairo_curve_to(cr, kOx + 60, kOy - 300, kOx - 60, kOy - 300, kOx - 185, kOy - 350);
  cairo_close_path(cr);
  outlined(cr, pal::magenta, 6);
  cairo_move_to(cr, kOx + 110, kOy - 340);
  cairo_curve_to(cr, kOx + 170, kOy - 250, kOx + 150, kOy - 190, kOx + 200, kOy - 140);
  cairo_line_to(cr, kOx + 130, kOy - 140);
  cairo_curve_to(cr, kOx + 100, kOy - 200, kOx + 90, kOy - 260, kOx + 60, kOy - 330);
  cairo_close_path(cr);
  outlined(cr, pal::magenta.mix(pal::violet, 0.25), 6);
  // antenna
  cairo_move_to(cr, kHeadX, kHeadY - 215);
  cairo_line_to(cr, kHeadX + 30, kHeadY - 330);
  setColour(cr, kLine);
  cairo_set_line_width(cr, 10);
  cairo_stroke(cr);
  softDisc(cr, kHeadX + 34, kHeadY - 350, 60, pal::cyan.withAlpha(0.8));
  starShape(cr, kHeadX + 34, kHeadY - 350, 34, 0.45, 0.2);
  outlined(cr, pal::gold, 5);
  // ears
  for (double s : {-1.0, 1.0}) {
    earPath(cr, s);
    shellFill(cr, kHeadX, kHeadY - 320, kHeadX, kHeadY - 110);
    cairo_move_to(cr, kHeadX + s * 130, kHeadY - 200);
    cairo_curve_to(cr, kHeadX + s * 165, kHeadY - 270, kHeadX + s * 190, kHeadY - 285,
                   kHeadX + s * 205, kHeadY - 280);
    cairo_curve_to(cr, kHeadX + s * 215, kHeadY - 240, kHeadX + s * 212, kHeadY - 190,
                   kHeadX + s * 200, kHeadY - 150);
    cairo_close_path(cr);
    setColour(cr, hex(0xff9ae4));
    cairo_fill(cr);
  }
  // helmet head
  cairo_save(cr);
  cairo_translate(cr, kHeadX, kHeadY);
  cairo_scale(cr, 1.0, 0.9);
  cairo_arc(cr, 0, 0, 245, 0, 2 * M_PI);
  cairo_restore(cr);
  shellFill(cr, kHeadX - 200, kHeadY - 220, kHeadX + 200, kHeadY + 220);
  // visor: the face sits here
  cairo_save(cr);
  cairo_translate(cr, kHeadX, kHeadY + 0);
  cairo_scale(cr, 1.0, 0.72);
  cairo_arc(cr, 0, 0, 190, 0, 2 * M_PI);
  cairo_restore(cr);
  setColour(cr, kVisor);
  cairo_fill_preserve(cr);
  setColour(cr, pal::violet.withAlpha(0.5));
  cairo_set_line_width(cr, 5);
  cairo_stroke(cr);
  // cheeks and whiskers
  for (double s : {-1.0, 1.0}) {
    softDisc(cr, kHeadX + s * 125, kHeadY + 45, 42, hex(0xff7ad0).withAlpha(0.55));
    for (int k = -1; k <= 1; ++k) {
      cairo_move_to(cr, kHeadX + s * 205, kHeadY + 40 + k * 18);
      cairo_line_to(cr, kHeadX + s * 265, kHeadY + 30 + k * 28);
    }
    setColour(cr, kLine);
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
  }
  // helmet shine
  cairo_save(cr);
  cairo_translate(cr, kHeadX - 120, kHeadY - 140);
  cairo_rotate(cr, -0.6);
  cairo_scale(cr, 1.0, 0.45);
  cairo_arc(cr, 0, 0, 50, 0, 2 * M_PI);
  cairo_restore(cr);
  setColour(cr, pal::white.withAlpha(0.85));
  cairo_fill(cr);
}

// Face parts: drawn around the centre of their picture, in picture pixels (twice final size).
// Each part has one silhouette of its own, so that at dialogue size (about 0.4 of these pixels)
// every expression reads from its outline alone: round, lidded, closed, rolled or wide eyes;
// an open, closed, wavy, round or frowning mouth; arched, flat, knitted, cocked or worried brows.
const Colour kTongue = hex(0xff6fa8);

void roundEye(cairo_t* cr, double cx, double cy, double rx, double ry) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
}

// The dark glossy eye of the calm faces, with its two highlights.
void darkEye(cairo_t* cr, double cx, double cy) {
  roundEye(cr, cx, cy, 56, 70);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, cy - 70, 0, cy + 70);
  cairo_pattern_add_color_stop_rgba(p, 0, kEye.r, kEye.g, kEye.b, 1);
  cairo_pattern_add_color_stop_rgba(p, 0.6, kEye.r, kEye.g, kEye.b, 1);
  cairo_pattern_add_color_stop_rgba(p, 1, pal::cyan.r * 0.6, pal::cyan.g * 0.7, pal::cyan.b, 1);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  setColour(cr, pal::white);
  cairo_arc(cr, cx - 15, cy - 24, 18, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_arc(cr, cx + 17, cy + 24, 9, 0, 2 * M_PI);
  cairo_fill(cr);
}

// A white eye with a dark rim: the wide and the rolled eyes, whose pupils do the talking.
void whiteEye(cairo_t* cr, double cx, double cy, double rx, double ry) {
  roundEye(cr, cx, cy, rx, ry);
  setColour(cr, pal::white);
  cairo_fill_preserve(cr);
  setColour(cr, kEye);
  cairo_set_line_width(cr, 9);
  cairo_stroke(cr);
}

void eyePair(cairo_t* cr, const Entry& e, int code) {
  const double cy = e.height / 2.0;
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (double s : {-1.0, 1.0}) {
    const double cx = e.width / 2.0 + s * 110;
    switch (code) {
      case 2: {  // heavy lids down to the middle: unimpressed, sulking or smug
        cairo_save(cr);
        cairo_rectangle(cr, cx - 70, cy - 4, 140, 90);
        cairo_clip(cr);
        darkEye(cr, cx, cy);
        cairo_restore(cr);
        cairo_move_to(cr, cx - 66, cy - 4);
        cairo_line_to(cr, cx + 66, cy - 4);
        setColour(cr, kEye);
        cairo_set_line_width(cr, 18);
        cairo_stroke(cr);
        break;
      }
      case 3:  // closed happy arcs
        cairo_arc(cr, cx, cy + 40, 56, M_PI * 1.08, M_PI * 1.92);
        setColour(cr, kEye);
        cairo_set_line_width(cr, 20);
        cairo_stroke(cr);
        break;
      case 4:  // starry eyes
        starShape(cr, cx, cy, 56, 0.5, 0);
        setColour(cr, pal::gold);
        cairo_fill_preserve(cr);
        setColour(cr, kEye);
        cairo_set_line_width(cr, 7);
        cairo_stroke(cr);
        break;
      case 5: {  // rolled up and aside: all white below, the pupils pressed into the top
        whiteEye(cr, cx, cy, 54, 68);
        cairo_save(cr);
        roundEye(cr, cx, cy, 54, 68);
        cairo_clip(cr);
        cairo_arc(cr, cx + 14, cy - 46, 40, 0, 2 * M_PI);
        setColour(cr, kEye);
        cairo_fill(cr);
        cairo_arc(cr, cx + 2, cy - 50, 9, 0, 2 * M_PI);
        setColour(cr, pal::white);
        cairo_fill(cr);
        cairo_restore(cr);
        roundEye(cr, cx, cy, 54, 68);
        setColour(cr, kEye);
        cairo_set_line_width(cr, 9);
        cairo_stroke(cr);
        break;
      }
      case 6:  // wide open, tiny pupils
        whiteEye(cr, cx, cy, 58, 72);
        cairo_arc(cr, cx, cy + 4, 14, 0, 2 * M_PI);
        setColour(cr, kEye);
        cairo_fill(cr);
        break;
      default:  // round and glossy
        darkEye(cr, cx, cy);
    }
  }
}

void mouth(cairo_t* cr, const Entry& e, int code) {
  const double cx = e.width / 2.0, cy = e.height / 2.0;
  cairo_translate(cr, cx, cy);  // drawn a quarter larger than it is laid out
  cairo_scale(cr, 1.25, 1.25);
  cairo_translate(cr, -cx, -cy);
  setColour(cr, kEye);
  cairo_set_line_width(cr, 13);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  switch (code) {
    case 2:  // a small closed smile with dimpled corners: content, not laughing
      cairo_move_to(cr, cx - 38, cy - 6);
      cairo_curve_to(cr, cx - 20, cy + 18, cx + 20, cy + 18, cx + 38, cy - 6);
      cairo_set_line_width(cr, 12);
      cairo_stroke(cr);
      for (double s : {-1.0, 1.0}) {
        cairo_move_to(cr, cx + s * 46, cy - 14);
        cairo_line_to(cr, cx + s * 36, cy - 2);
      }
      cairo_set_line_width(cr, 8);
      cairo_stroke(cr);
      break;
    case 3:  // a flat squiggle pulled to one side
      cairo_move_to(cr, cx - 64, cy + 4);
      cairo_curve_to(cr, cx - 44, cy - 22, cx - 22, cy + 24, cx, cy);
      cairo_curve_to(cr, cx + 20, cy - 24, cx + 40, cy + 22, cx + 62, cy - 8);
      cairo_stroke(cr);
      break;
    case 4:  // a round "o"
      roundEye(cr, cx, cy + 2, 30, 38);
      cairo_fill(cr);
      cairo_save(cr);
      roundEye(cr, cx, cy + 2, 30, 38);
      cairo_clip(cr);
      cairo_arc(cr, cx, cy + 44, 24, 0, 2 * M_PI);
      setColour(cr, kTongue);
      cairo_fill(cr);
      cairo_restore(cr);
      break;
    case 5:  // a deep frown, corners well down
      cairo_move_to(cr, cx - 56, cy + 26);
      cairo_curve_to(cr, cx - 30, cy - 20, cx + 30, cy - 20, cx + 56, cy + 26);
      cairo_set_line_width(cr, 15);
      cairo_stroke(cr);
      break;
    default: {  // a wide open laugh: a broad "D" with a tongue, the happy faces' own
      cairo_move_to(cr, cx - 62, cy - 20);
      cairo_curve_to(cr, cx - 20, cy - 12, cx + 20, cy - 12, cx + 62, cy - 20);
      cairo_curve_to(cr, cx + 56, cy + 40, cx - 56, cy + 40, cx - 62, cy - 20);
      cairo_close_path(cr);
      cairo_fill_preserve(cr);
      cairo_save(cr);
      cairo_clip(cr);
      cairo_arc(cr, cx, cy + 44, 34, 0, 2 * M_PI);
      setColour(cr, kTongue);
      cairo_fill(cr);
      cairo_restore(cr);
      cairo_new_path(cr);
    }
  }
}

void brows(cairo_t* cr, const Entry& e, int code) {
  const double cy = e.height / 2.0;
  // Bold strokes with clear angles: at dialogue size the brows carry most of the mood.
  setColour(cr, kLine);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (double s : {-1.0, 1.0}) {  // s = -1 is the brow on the picture's left
    const double cx = e.width / 2.0 + s * 112;
    double inner = 0, outer = 0, bend = 0, width = 22;
    switch (code) {
      case 2:  // flat and level
        inner = outer = 4;
        break;
      case 3:  // knitted: thick, inner ends pulled down hard onto the eyes
        inner = 40;
        outer = -34;
        bend = 6;
        width = 32;
        break;
      case 4:  // cocked: one high arch, one low and level
        inner = s < 0 ? -20 : 18;
        outer = s < 0 ? -10 : 22;
        bend = s < 0 ? -22 : 0;
        break;
      case 5:  // sulking: thin, inner ends raised high
        inner = -38;
        outer = 30;
        bend = -4;
        width = 16;
        break;
      default:  // soft raised arch
        inner = outer = 10;
        bend = -26;
        break;
    }
    const double xi = cx - s * 56, xo = cx + s * 56;
    cairo_move_to(cr, xi, cy + inner);
    cairo_curve_to(cr, cx - s * 14, cy + bend + (inner + outer) / 2, cx + s * 14,
                   cy + bend + (inner + outer) / 2, xo, cy + outer);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
  }
  // A mark beside the brows that reads at a glance: the anger's popping vein, the sulk's drop of
  // sweat.
  if (code == 3) {
    const double x = e.width - 40, y = 44;
    setColour(cr, hex(0xe8365d));
    cairo_set_line_width(cr, 11);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int k = 0; k < 4; ++k) {
      cairo_save(cr);
      cairo_translate(cr, x, y);
      cairo_rotate(cr, k * M_PI / 2);
      cairo_move_to(cr, 9, -28);
      cairo_curve_to(cr, 9, -9, 9, -9, 28, -9);
      cairo_stroke(cr);
      cairo_restore(cr);
    }
  } else if (code == 5) {
    const double x = 30, y = 44;
    cairo_move_to(cr, x, y - 38);
    cairo_curve_to(cr, x + 8, y - 16, x + 22, y, x + 22, y + 14);
    cairo_arc(cr, x, y + 14, 22, 0, M_PI);
    cairo_curve_to(cr, x - 22, y, x - 8, y - 16, x, y - 38);
    cairo_close_path(cr);
    setColour(cr, hex(0x8fd8ff));
    cairo_fill_preserve(cr);
    setColour(cr, kLine);
    cairo_set_line_width(cr, 5);
    cairo_stroke(cr);
  }
}

}  // namespace

void addTiko(Registry& r) {
  const std::string T = "res/tiko/";
  r[T + "body.png"] = [](cairo_t* cr, const Entry&) { body(cr); };
  for (int i = 1; i <= 6; ++i) {
    char n[32];
    std::snprintf(n, sizeof n, "eye_%02d.png", i);
    r[T + n] = [i](cairo_t* cr, const Entry& e) { eyePair(cr, e, i); };
  }
  for (int i = 1; i <= 5; ++i) {
    char m[32], b[32];
    std::snprintf(m, sizeof m, "mouth_%02d.png", i);
    std::snprintf(b, sizeof b, "mayu_%02d.png", i);
    r[T + m] = [i](cairo_t* cr, const Entry& e) { mouth(cr, e, i); };
    r[T + b] = [i](cairo_t* cr, const Entry& e) { brows(cr, e, i); };
  }
  r[T + "mistery.png"] = [](cairo_t* cr, const Entry&) {
    silhouette(cr, hex(0x1a1040));
    text(cr, Font::Display, 260, "?", kHeadX, kHeadY + 10, pal::gold, 30, pal::magenta);
  };
  r[T + "dialogue.png"] = [](cairo_t* cr, const Entry& e) {
    // opaque: tiko's legs and the scenery stand behind it, and the text must read over neither
    panel(cr, 6, 6, e.width - 12, e.height - 12, 34, pal::cyan, 1.0);
    Rng rng(e.path);
    starField(cr, rng, 30, 30, e.width - 60, e.height - 60, 40, 1.4);
    starShape(cr, e.width - 48, e.height - 44, 14, 0.45, 0);
    setColour(cr, pal::gold);
    cairo_fill(cr);
  };
  const struct {
    const char* lan;
    const char* name;
    Font font;
  } heads[] = {
      {"kr", "티코", Font::Cjk}, {"jp", "ティコ", Font::Cjk}, {"en", "TIKO", Font::Display}};
  for (const auto& h : heads) {
    const std::string name = h.name;
    const Font f = h.font;
    r[T + "dialogue_Head_" + h.lan + ".png"] = [name, f](cairo_t* cr, const Entry& e) {
      roundRectPath(cr, 4, 4, e.width - 8, e.height - 8, (e.height - 8) / 2.0);
      cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, e.width, 0);
      cairo_pattern_add_color_stop_rgba(p, 0, pal::magenta.r, pal::magenta.g, pal::magenta.b, 1);
      cairo_pattern_add_color_stop_rgba(p, 1, pal::violet.r, pal::violet.g, pal::violet.b, 1);
      cairo_set_source(cr, p);
      cairo_fill_preserve(cr);
      cairo_pattern_destroy(p);
      glowStroke(cr, pal::white.withAlpha(0.8), 2, 6);
      cairo_new_path(cr);
      starShape(cr, 36, e.height / 2.0, 14, 0.45, 0);
      setColour(cr, pal::gold);
      cairo_fill(cr);
      text(cr, f, 30, name, e.width / 2.0 + 14, e.height / 2.0, pal::white);
    };
  }
  r[T + "skip.png"] = [](cairo_t* cr, const Entry& e) {
    roundRectPath(cr, 3, 3, e.width - 6, e.height - 6, (e.height - 6) / 2.0);
    setColour(cr, pal::night.withAlpha(0.75));
    cairo_fill_preserve(cr);
    glowStroke(cr, pal::cyan.withAlpha(0.8), 2, 6);
    cairo_new_path(cr);
    text(cr, Font::Display, 22, "SKIP", 62, e.height / 2.0, pal::white);
    for (int k = 0; k < 2; ++k) {
      const double x = 106 + k * 14;
      cairo_move_to(cr, x, e.height / 2.0 - 10);
      cairo_line_to(cr, x + 12, e.height / 2.0);
      cairo_line_to(cr, x, e.height / 2.0 + 10);
      cairo_close_path(cr);
      setColour(cr, pal::cyan);
      cairo_fill(cr);
    }
  };
}

}  // namespace artgen
