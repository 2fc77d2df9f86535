#pragma once
// Drawing vocabulary shared by every picture: the palette, glows, panels, buttons, space scenery
// and text. All coordinates are pixels of the picture being drawn.
#include <cairo.h>

#include <cstdint>
#include <string>

namespace artgen {

struct Colour {
  double r, g, b, a = 1.0;
  Colour withAlpha(double na) const { return {r, g, b, na}; }
  Colour mix(const Colour& o, double t) const {
    return {r + (o.r - r) * t, g + (o.g - g) * t, b + (o.b - b) * t, a + (o.a - a) * t};
  }
};

Colour hex(uint32_t rgb, double alpha = 1.0);

namespace pal {
extern const Colour night, navy, violet, deep, cyan, magenta, gold, white, ink, mint;
extern const Colour gradeBlue, gradeWhite, gradeYellow, gradeRed;
}  // namespace pal

// Deterministic random numbers, seeded from a picture's name.
struct Rng {
  uint64_t s;
  explicit Rng(const std::string& seed);
  explicit Rng(uint64_t seed) : s(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
  double next();  // [0, 1)
  double range(double a, double b) { return a + (b - a) * next(); }
};

enum class Font { Display, Light, Number, Cjk, CjkBold };

// Loads the faces the pictures use; fontDir holds the web-font sources.
void initFonts(const std::string& fontDir);
void shutdownFonts();

void setColour(cairo_t* cr, const Colour& c);
void roundRectPath(cairo_t* cr, double x, double y, double w, double h, double r);
void verticalGradient(cairo_t* cr, double x, double y, double w, double h, const Colour& top,
                      const Colour& bottom);
// Strokes the current path in widening translucent passes, then a crisp core; keeps the path.
void glowStroke(cairo_t* cr, const Colour& c, double width, double glow);
void softDisc(cairo_t* cr, double x, double y, double r, const Colour& c);

void spaceBackground(cairo_t* cr, int w, int h, Rng& rng, const Colour& top, const Colour& bottom,
                     int nebulae, int stars);
void starField(cairo_t* cr, Rng& rng, double x, double y, double w, double h, int count,
               double maxR);
void sparkle(cairo_t* cr, double x, double y, double r, const Colour& c);
void starShape(cairo_t* cr, double x, double y, double r, double inner, double rotation);
// A disc lit from the upper left, light to dark; leaves the path clipped to the disc (saved):
// draw the surface on it, then cairo_restore.
void discFill(cairo_t* cr, double x, double y, double r, const Colour& light, const Colour& dark);
void planet(cairo_t* cr, double x, double y, double r, const Colour& light, const Colour& dark,
            int bands, bool ring, uint64_t seed);
void rocket(cairo_t* cr, double x, double y, double size, double angleDeg, const Colour& body);

// Glassy navy panel with a luminous rim.
void panel(cairo_t* cr, double x, double y, double w, double h, double r, const Colour& rim,
           double fillAlpha = 0.92);
// Rounded pill button filling the given box, with a label.
void pillButton(cairo_t* cr, double x, double y, double w, double h, const Colour& a,
                const Colour& b, const std::string& label, double textSize,
                const Colour& textColour = pal::white);

// Draws UTF-8 text centred on (cx, cy); returns its advance width.
double text(cairo_t* cr, Font f, double size, const std::string& s, double cx, double cy,
            const Colour& c, double glow = 0.0, const Colour& glowColour = pal::cyan);
double textWidth(Font f, double size, const std::string& s);

}  // namespace artgen
