/*
 * Supplies the shared drawing vocabulary on top of cairo: a palette, repeatable random numbers,
 * shapes, glows, backgrounds and centred text. Larger pieces are built from smaller ones, so a
 * background is a gradient, soft discs, stars and sparkles, and a button is a rounded path, a glow
 * and a label. Fonts live in file-wide state that initFonts fills and shutdownFonts clears, and
 * text can be measured or drawn only between the two. Some helpers only add to or keep the current
 * path, so callers have to know which ones leave it behind.
 */
#include "paint.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <stdexcept>
#include <vector>

namespace artgen {

// Takes 0xRRGGBB: 0x3ef2ff gives 62, 242 and 255 over 255, about 0.24, 0.95 and 1.
Colour hex(uint32_t rgb, double alpha) {
  return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, alpha};
}

namespace pal {
// These are set up by calls at program start, so a global initialiser in another source file
// cannot count on them being ready.
const Colour night = hex(0x060818);
const Colour navy = hex(0x0d1440);
const Colour violet = hex(0x2b1763);
const Colour deep = hex(0x141a52);
const Colour cyan = hex(0x3ef2ff);
const Colour magenta = hex(0xff52d9);
const Colour gold = hex(0xffd35c);
const Colour white = hex(0xf5f8ff);
const Colour ink = hex(0x1a1238);
const Colour mint = hex(0x7dffc8);
const Colour gradeBlue = hex(0x35a6ff);
const Colour gradeWhite = hex(0xffffff);
const Colour gradeYellow = hex(0xffe23a);
const Colour gradeRed = hex(0xff3b57);
}  // namespace pal

// Mixes the seed in byte by byte, xor then multiply, so the same name gives the same sequence on
// each run. The bytes are read as unsigned so that those above 127 do not sign-extend.
Rng::Rng(const std::string& seed) {
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char ch : seed) h = (h ^ ch) * 1099511628211ULL;
  s = h;
}

// A xorshift step. It maps a state of zero to zero, so the state has to be non-zero for the
// numbers to vary.
double Rng::next() {
  s ^= s << 13;
  s ^= s >> 7;
  s ^= s << 17;
  // Keeps the top 53 bits, which a double holds exactly, and divides by 2 to the 53rd, so the
  // result is at least 0 and below 1.
  return static_cast<double>(s >> 11) / 9007199254740992.0;
}

namespace {
FT_Library gLib = nullptr;
// The cairo face borrows the FreeType face, so ft has to outlive it.
struct Face {
  FT_Face ft = nullptr;
  cairo_font_face_t* cairo = nullptr;
};
// Indexed by the numeric value of Font, so the load order in initFonts must follow that enum.
Face gFaces[5];

// Opens the faces of a file in turn and keeps the first whose family matches; an empty family
// accepts the first face. Needs gLib to be initialised.
Face load(const std::string& file, const std::string& wantFamily) {
  Face f;
  // Starts at 1 so that face 0 gets opened, which then tells how many faces a collection really
  // has.
  FT_Long count = 1;
  for (FT_Long i = 0; i < count; ++i) {
    FT_Face face = nullptr;
    if (FT_New_Face(gLib, file.c_str(), i, &face) != 0) throw std::runtime_error("font " + file);
    count = face->num_faces;
    if (wantFamily.empty() || (face->family_name && wantFamily == face->family_name)) {
      f.ft = face;
      f.cairo = cairo_ft_font_face_create_for_ft_face(face, 0);
      return f;
    }
    FT_Done_Face(face);
  }
  throw std::runtime_error("no face " + wantFamily + " in " + file);
}
}  // namespace

void initFonts(const std::string& fontDir) {
  if (FT_Init_FreeType(&gLib) != 0) throw std::runtime_error("freetype");
  gFaces[0] = load(fontDir + "/comfortaa-latin-700-normal.woff", "");
  gFaces[1] = load(fontDir + "/comfortaa-latin-300-normal.woff", "");
  gFaces[2] = load(fontDir + "/josefin-sans-latin-700-normal.woff", "");
  gFaces[3] = load("/usr/share/fonts/opentype/noto/NotoSansCJK-Black.ttc", "Noto Sans CJK KR");
  gFaces[4] = load("/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", "Noto Sans CJK KR");
}

// Releases the cairo faces before the library that owns their FreeType faces. Clearing the
// pointers turns a second call into a no-op and makes faceOf throw from then on.
void shutdownFonts() {
  for (Face& f : gFaces) {
    if (f.cairo) cairo_font_face_destroy(f.cairo);
    f.cairo = nullptr;  // the FT_Face goes with the library below
  }
  if (gLib) FT_Done_FreeType(gLib);
  gLib = nullptr;
}

void setColour(cairo_t* cr, const Colour& c) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

// Adds the outline to the path and leaves filling or stroking to the caller.
void roundRectPath(cairo_t* cr, double x, double y, double w, double h, double r) {
  // Limits the radius to half the shorter side, so a 100 x 20 box asked for 30 gets 10 and ends in
  // half circles.
  r = std::min(r, std::min(w, h) / 2);
  // Without a new sub-path, cairo would draw a line from the previous point to the first arc.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 1.5 * M_PI);
  cairo_close_path(cr);
}

void verticalGradient(cairo_t* cr, double x, double y, double w, double h, const Colour& top,
                      const Colour& bottom) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
  cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a);
  cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a);
  cairo_rectangle(cr, x, y, w, h);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  // The context holds its own reference to the source pattern, so ours can be dropped here.
  cairo_pattern_destroy(p);
}

// Strokes the current path from wide and faint to narrow and solid, so the overlaps build up
// towards the line. With width 2 and glow 10 the passes are 12, 10, 8, 6 and 4 wide, then 2 at
// full strength. The path is kept, so a caller that goes on to draw something else must clear it
// first.
void glowStroke(cairo_t* cr, const Colour& c, double width, double glow) {
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  const int passes = 5;
  for (int i = passes; i >= 1; --i) {
    setColour(cr, c.withAlpha(c.a * 0.10));
    cairo_set_line_width(cr, width + glow * i / passes);
    cairo_stroke_preserve(cr);
  }
  setColour(cr, c);
  cairo_set_line_width(cr, width);
  cairo_stroke_preserve(cr);
}

// Fades to 45% of the alpha at 35% of the radius and to nothing at the edge. The colour stays the
// same at each stop, so the rim does not darken.
void softDisc(cairo_t* cr, double x, double y, double r, const Colour& c) {
  cairo_pattern_t* p = cairo_pattern_create_radial(x, y, 0, x, y, r);
  cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, c.a);
  cairo_pattern_add_color_stop_rgba(p, 0.35, c.r, c.g, c.b, c.a * 0.45);
  cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, 0);
  cairo_set_source(cr, p);
  cairo_arc(cr, x, y, r, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

// Uses five random numbers per star in a fixed order. Adding or dropping one moves the stars that
// follow and whatever later draws from the same rng.
void starField(cairo_t* cr, Rng& rng, double x, double y, double w, double h, int count,
               double maxR) {
  for (int i = 0; i < count; ++i) {
    const double sx = x + rng.next() * w, sy = y + rng.next() * h;
    const double t = rng.next();
    // Squaring t favours small stars: with maxR 2.2, t = 0.5 gives 0.95 and t near 1 gives about
    // 2.6.
    const double r = 0.4 + t * t * maxR;
    const double pick = rng.next();
    const Colour c = pick < 0.7 ? pal::white : (pick < 0.85 ? pal::cyan : pal::gold);
    // Only the larger stars get a halo; with maxR 2.2 the limit is 1.32, which about a third of
    // them pass.
    if (r > maxR * 0.6) softDisc(cr, sx, sy, r * 4, c.withAlpha(0.35));
    setColour(cr, c.withAlpha(0.5 + 0.5 * rng.next()));
    cairo_arc(cr, sx, sy, r, 0, 2 * M_PI);
    cairo_fill(cr);
  }
}

// Layers run from back to front: gradient, nebulae, stars, sparkles. All share one rng, so
// changing the nebula count also rearranges the stars.
void spaceBackground(cairo_t* cr, int w, int h, Rng& rng, const Colour& top, const Colour& bottom,
                     int nebulae, int stars) {
  verticalGradient(cr, 0, 0, w, h, top, bottom);
  for (int i = 0; i < nebulae; ++i) {
    const double x = rng.next() * w, y = rng.next() * h;
    const double r = (0.25 + rng.next() * 0.45) * std::max(w, h);
    const double pick = rng.next();
    const Colour c = pick < 0.45 ? pal::magenta : (pick < 0.8 ? pal::cyan : pal::violet);
    softDisc(cr, x, y, r, c.withAlpha(0.10 + rng.next() * 0.12));
  }
  starField(cr, rng, 0, 0, w, h, stars, 2.2);
  // Integer division: 260 stars bring 4 sparkles, and fewer than 60 bring none.
  for (int i = 0; i < stars / 60; ++i)
    sparkle(cr, rng.next() * w, rng.next() * h, 6 + rng.next() * 10, pal::white.withAlpha(0.8));
}

// Adds ten points 36 degrees apart, alternating between r and r * inner, to the path without
// painting. Starting at -90 degrees puts a tip at the top when rotation is 0.
void starShape(cairo_t* cr, double x, double y, double r, double inner, double rotation) {
  cairo_new_sub_path(cr);
  for (int i = 0; i < 10; ++i) {
    const double a = rotation - M_PI / 2 + i * M_PI / 5;
    const double rr = (i % 2 == 0) ? r : r * inner;
    if (i == 0)
      cairo_move_to(cr, x + std::cos(a) * rr, y + std::sin(a) * rr);
    else
      cairo_line_to(cr, x + std::cos(a) * rr, y + std::sin(a) * rr);
  }
  cairo_close_path(cr);
}

void sparkle(cairo_t* cr, double x, double y, double r, const Colour& c) {
  softDisc(cr, x, y, r * 1.2, c.withAlpha(c.a * 0.5));
  cairo_new_path(cr);
  cairo_move_to(cr, x, y - r);
  // Both control points coincide near the centre, which pulls each side inwards and leaves four
  // thin points.
  cairo_curve_to(cr, x + r * 0.12, y - r * 0.12, x + r * 0.12, y - r * 0.12, x + r, y);
  cairo_curve_to(cr, x + r * 0.12, y + r * 0.12, x + r * 0.12, y + r * 0.12, x, y + r);
  cairo_curve_to(cr, x - r * 0.12, y + r * 0.12, x - r * 0.12, y + r * 0.12, x - r, y);
  cairo_curve_to(cr, x - r * 0.12, y - r * 0.12, x - r * 0.12, y - r * 0.12, x, y - r);
  cairo_close_path(cr);
  setColour(cr, c);
  cairo_fill(cr);
}

// Leaves its save and the circular clip in force so the caller can go on painting inside the disc.
// The caller must call cairo_restore once it is done.
void discFill(cairo_t* cr, double x, double y, double r, const Colour& light, const Colour& dark) {
  cairo_save(cr);
  cairo_arc(cr, x, y, r, 0, 2 * M_PI);
  cairo_clip(cr);
  // The inner circle sits up and to the left, which places the highlight there.
  cairo_pattern_t* p =
      cairo_pattern_create_radial(x - r * 0.4, y - r * 0.45, r * 0.1, x, y, r * 1.1);
  cairo_pattern_add_color_stop_rgba(p, 0, light.r, light.g, light.b, 1);
  cairo_pattern_add_color_stop_rgba(p, 1, dark.r, dark.g, dark.b, 1);
  cairo_set_source(cr, p);
  cairo_paint(cr);
  cairo_pattern_destroy(p);
}

// Paints from back to front so that the disc hides the far half of the ring and the near half
// crosses the disc. The seed fixes the placing and thickness of the bands.
void planet(cairo_t* cr, double x, double y, double r, const Colour& light, const Colour& dark,
            int bands, bool ring, uint64_t seed) {
  Rng rng(seed);
  softDisc(cr, x, y, r * 1.35, light.withAlpha(0.25));
  if (ring) {  // back half of the ring
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, 1.0, 0.28);
    cairo_arc(cr, 0, 0, r * 1.75, M_PI, 2 * M_PI);
    // Restored before stroking: the path keeps its flattened shape while the line width is not
    // squashed with it.
    cairo_restore(cr);
    setColour(cr, pal::gold.withAlpha(0.55));
    cairo_set_line_width(cr, r * 0.12);
    cairo_stroke(cr);
  }
  discFill(cr, x, y, r, light, dark);
  for (int i = 0; i < bands; ++i) {
    // Spreads the bands evenly with some jitter. With r = 100 and 4 bands they are 50 apart, the
    // first at y - 75 give or take 15.
    const double by = y - r + (i + 0.5 + rng.range(-0.3, 0.3)) * 2 * r / bands;
    setColour(cr, (i % 2 ? light : dark).withAlpha(0.22));
    cairo_save(cr);
    cairo_translate(cr, x, by);
    cairo_scale(cr, 1.0, 0.18 + rng.next() * 0.1);
    // Wider than the disc, so the clip left by discFill trims the ends to the planet's edge.
    cairo_arc(cr, 0, 0, r * 1.2, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_fill(cr);
  }
  // night side and rim light
  cairo_pattern_t* s = cairo_pattern_create_linear(x - r, y - r, x + r, y + r);
  // Transparent up to 45% of the diagonal, so the shadow falls on the lower right, opposite the
  // highlight.
  cairo_pattern_add_color_stop_rgba(s, 0.45, 0, 0, 0.05, 0);
  cairo_pattern_add_color_stop_rgba(s, 1, 0, 0, 0.05, 0.55);
  cairo_set_source(cr, s);
  cairo_paint(cr);
  cairo_pattern_destroy(s);
  // Ends the save made inside discFill. The rim light and the front of the ring need the clip
  // gone, as the ring reaches beyond the disc.
  cairo_restore(cr);
  cairo_arc(cr, x, y, r - 1, -M_PI * 0.95, -M_PI * 0.2);
  setColour(cr, pal::white.withAlpha(0.55));
  cairo_set_line_width(cr, std::max(1.5, r * 0.035));
  cairo_stroke(cr);
  if (ring) {  // front half of the ring
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, 1.0, 0.28);
    cairo_arc(cr, 0, 0, r * 1.75, 0, M_PI);
    cairo_restore(cr);
    setColour(cr, pal::gold.withAlpha(0.85));
    cairo_set_line_width(cr, r * 0.12);
    cairo_stroke(cr);
  }
}

void rocket(cairo_t* cr, double x, double y, double size, double angleDeg, const Colour& body) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_rotate(cr, angleDeg * M_PI / 180);
  // The shapes below are laid out in units of size / 100 with the nose up at y = -60, so at size
  // 50 the nose is 30 pixels from (x, y). Line widths scale along with them.
  cairo_scale(cr, size / 100.0, size / 100.0);
  // flame
  softDisc(cr, 0, 62, 34, pal::gold.withAlpha(0.7));
  cairo_move_to(cr, -12, 40);
  cairo_curve_to(cr, -10, 70, 0, 90, 0, 96);
  cairo_curve_to(cr, 0, 90, 10, 70, 12, 40);
  cairo_close_path(cr);
  setColour(cr, pal::gold);
  cairo_fill(cr);
  // fins
  cairo_move_to(cr, -18, 10);
  // Both fins go into one path and are filled together, before the hull that covers their inner
  // edges.
  cairo_curve_to(cr, -36, 24, -38, 44, -36, 52);
  cairo_line_to(cr, -16, 40);
  cairo_close_path(cr);
  cairo_move_to(cr, 18, 10);
  cairo_curve_to(cr, 36, 24, 38, 44, 36, 52);
  cairo_line_to(cr, 16, 40);
  cairo_close_path(cr);
  setColour(cr, pal::magenta);
  cairo_fill(cr);
  // hull
  cairo_move_to(cr, 0, -60);
  cairo_curve_to(cr, 28, -36, 24, 20, 18, 44);
  cairo_line_to(cr, -18, 44);
  cairo_curve_to(cr, -24, 20, -28, -36, 0, -60);
  cairo_close_path(cr);
  cairo_pattern_t* p = cairo_pattern_create_linear(-24, 0, 24, 0);
  cairo_pattern_add_color_stop_rgba(p, 0, body.r, body.g, body.b, 1);
  cairo_pattern_add_color_stop_rgba(p, 0.4, 1, 1, 1, 1);
  cairo_pattern_add_color_stop_rgba(p, 1, body.r * 0.6, body.g * 0.6, body.b * 0.7, 1);
  cairo_set_source(cr, p);
  // The path is kept so the same hull outline can be stroked in ink.
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(p);
  setColour(cr, pal::ink);
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  // window
  cairo_arc(cr, 0, -14, 10, 0, 2 * M_PI);
  setColour(cr, pal::cyan);
  cairo_fill_preserve(cr);
  setColour(cr, pal::ink);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void panel(cairo_t* cr, double x, double y, double w, double h, double r, const Colour& rim,
           double fillAlpha) {
  roundRectPath(cr, x, y, w, h, r);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
  cairo_pattern_add_color_stop_rgba(p, 0, pal::deep.r, pal::deep.g, pal::deep.b, fillAlpha);
  cairo_pattern_add_color_stop_rgba(p, 1, pal::violet.r * 0.6, pal::violet.g * 0.6,
                                    pal::violet.b * 0.7, fillAlpha);
  cairo_set_source(cr, p);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(p);
  glowStroke(cr, rim.withAlpha(0.9), 2.5, 10);
  // glowStroke keeps the path; without this the whole panel would be filled again with the sheen.
  cairo_new_path(cr);
  // a soft sheen across the top
  roundRectPath(cr, x + 6, y + 6, w - 12, std::min(h * 0.35, 60.0), r * 0.8);
  // The fade spans the sheen's height, 35% of the panel but at most 60: a height of 100 gives 35
  // and 400 gives 60.
  cairo_pattern_t* s = cairo_pattern_create_linear(0, y, 0, y + std::min(h * 0.35, 60.0));
  cairo_pattern_add_color_stop_rgba(s, 0, 1, 1, 1, 0.10);
  cairo_pattern_add_color_stop_rgba(s, 1, 1, 1, 1, 0);
  cairo_set_source(cr, s);
  cairo_fill(cr);
  cairo_pattern_destroy(s);
}

void pillButton(cairo_t* cr, double x, double y, double w, double h, const Colour& a,
                const Colour& b, const std::string& label, double textSize,
                const Colour& textColour) {
  // Leaves room for the glow, whose widest stroke of 2 + 8 = 10 reaches 5 beyond the outline.
  const double m = 6;
  roundRectPath(cr, x + m, y + m, w - 2 * m, h - 2 * m, (h - 2 * m) / 2);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
  cairo_pattern_add_color_stop_rgba(p, 0, a.r, a.g, a.b, a.a);
  cairo_pattern_add_color_stop_rgba(p, 1, b.r, b.g, b.b, b.a);
  cairo_set_source(cr, p);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(p);
  glowStroke(cr, pal::white.withAlpha(0.75), 2, 8);
  cairo_new_path(cr);
  // The corner radius is half the highlight's height, 0.21 against 0.42, so it keeps the pill
  // shape.
  roundRectPath(cr, x + m + 8, y + m + 4, w - 2 * m - 16, (h - 2 * m) * 0.42, (h - 2 * m) * 0.21);
  setColour(cr, pal::white.withAlpha(0.18));
  cairo_fill(cr);
  if (!label.empty()) text(cr, Font::Display, textSize, label, x + w / 2, y + h / 2, textColour);
}

namespace {
// Throws before initFonts and after shutdownFonts, so a wrong call order fails loudly instead of
// falling back to another font.
cairo_font_face_t* faceOf(Font f) {
  cairo_font_face_t* face = gFaces[static_cast<int>(f)].cairo;
  if (!face) throw std::runtime_error("fonts not loaded");
  return face;
}
}  // namespace

double textWidth(Font f, double size, const std::string& s) {
  // Measuring needs a context but paints nothing, so a single pixel is enough.
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surf);
  cairo_set_font_face(cr, faceOf(f));
  cairo_set_font_size(cr, size);
  cairo_text_extents_t ext;
  cairo_text_extents(cr, s.c_str(), &ext);
  cairo_destroy(cr);
  cairo_surface_destroy(surf);
  return ext.x_advance;
}

// Centres the string on (cx, cy) and returns its advance width. Font, size and colour are put back
// by the restore at the end.
double text(cairo_t* cr, Font f, double size, const std::string& s, double cx, double cy,
            const Colour& c, double glow, const Colour& glowColour) {
  cairo_save(cr);
  cairo_set_font_face(cr, faceOf(f));
  cairo_set_font_size(cr, size);
  cairo_font_options_t* opt = cairo_font_options_create();
  // With hinting off, glyph shapes and advances are not snapped to whole pixels, which keeps the
  // spacing even when the context is scaled.
  cairo_font_options_set_hint_style(opt, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(opt, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, opt);
  cairo_font_options_destroy(opt);
  cairo_text_extents_t ext;
  cairo_text_extents(cr, s.c_str(), &ext);
  const double x = cx - ext.x_advance / 2;
  // Centres the inked box and not the baseline. With a bearing of -14 and a height of 14 the
  // baseline lands 7 below cy; a letter with a descender changes the box and so shifts the
  // baseline.
  const double y = cy - (ext.y_bearing + ext.height / 2);
  if (glow > 0) {
    cairo_new_path(cr);
    cairo_move_to(cr, x, y);
    cairo_text_path(cr, s.c_str());
    glowStroke(cr, glowColour.withAlpha(0.55), glow * 0.3, glow);
    // Drops the outline that glowStroke kept, so the solid text drawn next starts from a clean
    // path.
    cairo_new_path(cr);
  }
  cairo_move_to(cr, x, y);
  setColour(cr, c);
  cairo_show_text(cr, s.c_str());
  cairo_restore(cr);
  return ext.x_advance;
}

}  // namespace artgen
