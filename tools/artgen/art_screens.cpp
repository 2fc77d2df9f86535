// Front-end screens: logo, title, language choice, mode select, music select, option and sync
// windows, result and credits.
#include <cmath>
#include <cstdio>

#include "drawers.h"

namespace artgen {

namespace {

// Paints the night colour over the whole picture at the given strength. The option and sync window
// backgrounds call it first and draw their panel on top; with the order reversed the panel would
// be darkened as well.
void cover(cairo_t* cr, const Entry& e, double alpha) {
  cairo_rectangle(cr, 0, 0, e.width, e.height);
  setColour(cr, pal::night.withAlpha(alpha));
  cairo_fill(cr);
}

// Everything is drawn around 0,0 inside an outer save and restore, so one scale factor resizes
// lettering, ring and sparkles together. At 0.8, as on the credits picture, the ring's half-width
// of 280 becomes 224.
void gameLogo(cairo_t* cr, double cx, double cy, double scale) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, scale, scale);
  // Only the path is built under the flattened scale. Cairo keeps the path across a restore, so
  // the stroke that follows runs at normal scale and the ellipse gets a line of even thickness.
  // The circle of radius 280 centred at y 20 becomes 280 by 84, centred at y 6.
  cairo_save(cr);
  cairo_scale(cr, 1.0, 0.3);
  cairo_arc(cr, 0, 20, 280, 0, 2 * M_PI);
  cairo_restore(cr);
  glowStroke(cr, pal::cyan.withAlpha(0.7), 3, 12);
  // Drops any path still current, so that the next shape does not join onto the ring. The same
  // call follows most outlines drawn with glowStroke here.
  cairo_new_path(cr);
  text(cr, Font::Display, 86, "TENVRA", 0, -40, pal::white, 24, pal::magenta);
  text(cr, Font::Display, 64, "LOOM", 0, 50, pal::gold, 18, pal::magenta);
  sparkle(cr, 250, -80, 22, pal::white);
  sparkle(cr, -262, 60, 14, pal::cyan);
  cairo_restore(cr);
}

// Draws one mode card: a framed panel, a picture window in its upper part and a second rim around
// that window. kind must be 0, 1 or 2, because it indexes rims without a check; the scene for 2 is
// the final else branch.
void cardArt(cairo_t* cr, const Entry& e, int kind) {
  const Colour rims[] = {pal::cyan, pal::magenta, pal::gold};
  panel(cr, 8, 8, e.width - 16, e.height - 16, 44, rims[kind], 0.95);
  cairo_save(cr);
  // Scenes may overshoot this window and rely on the clip to trim them. For kind 1 the planet at y
  // 460 with radius 230 spans 230 to 690, but the window ends at 450, so just its upper part
  // shows, like a horizon.
  roundRectPath(cr, 30, 30, e.width - 60, 420, 30);
  cairo_clip(cr);
  Rng rng(e.path);
  spaceBackground(cr, e.width, 480, rng, pal::night, kind == 1 ? hex(0x4a1a6a) : hex(0x1a2a6a), 4,
                  120);
  const double cx = e.width / 2.0;
  if (kind == 0) {
    planet(cr, cx + 120, 150, 80, hex(0x7dffc8), hex(0x124a5a), 4, true, 41);
    planet(cr, cx - 150, 330, 50, hex(0xffb36b), hex(0x8a2a5a), 3, false, 42);
    rocket(cr, cx - 20, 250, 170, 35, hex(0xdfe6ff));
  } else if (kind == 1) {
    planet(cr, cx, 460, 230, hex(0xb08aff), hex(0x2a1060), 6, false, 43);
    // Five sparkles at x 80, 170, 260, 350 and 440, alternating between y 110 and 170.
    for (int i = 0; i < 5; ++i) sparkle(cr, 80 + i * 90, 110 + (i % 2) * 60, 14, pal::gold);
    softDisc(cr, cx, 200, 90, pal::gold.withAlpha(0.6));
    starShape(cr, cx, 200, 60, 0.45, 0);
    setColour(cr, pal::gold);
    cairo_fill(cr);
  } else {
    // Three flattened rings with radii 80, 140 and 200. The restore comes before the stroke to
    // keep the line width even, and the vertical scale of 0.4 gives half-heights of 32, 56 and 80.
    for (int k = 0; k < 3; ++k) {
      cairo_save(cr);
      cairo_translate(cr, cx, 240);
      cairo_scale(cr, 1.0, 0.4);
      cairo_arc(cr, 0, 0, 80 + k * 60, 0, 2 * M_PI);
      cairo_restore(cr);
      glowStroke(cr, pal::gold.withAlpha(0.6), 2, 6);
      cairo_new_path(cr);
    }
    // Painted after the rings, so the disc of radius 60 hides the parts that cross it. The inner
    // two, 32 and 56 high, pass behind it at the middle, while the outer one at 80 clears its top
    // and bottom.
    planet(cr, cx, 240, 60, pal::gold, hex(0xb0522a), 4, false, 44);
    for (int i = 0; i < 3; ++i) sparkle(cr, cx - 120 + i * 120, 240 + (i - 1) * 30, 10, pal::white);
  }
  // Ends the clip before the rim is drawn; under it the outer half of the line would be cut away.
  // The rounded rectangle has to be traced again because cairo_clip consumed the first path.
  cairo_restore(cr);
  roundRectPath(cr, 30, 30, e.width - 60, 420, 30);
  glowStroke(cr, rims[kind].withAlpha(0.6), 2, 6);
  cairo_new_path(cr);
}

// Pads the level to two digits, so 7 reads 07 and 10 stays 10. The plate is inset by 3 and its
// line is 2.5 wide, which leaves 1.75 clear at each edge so that the outline is not cut off.
void levelPlate(cairo_t* cr, const Entry& e, int level) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", level);
  roundRectPath(cr, 3, 3, e.width - 6, e.height - 6, 10);
  setColour(cr, pal::white.withAlpha(0.16));
  cairo_fill_preserve(cr);
  setColour(cr, pal::white);
  cairo_set_line_width(cr, 2.5);
  cairo_stroke(cr);
  text(cr, Font::Number, 32, buf, e.width / 2.0, e.height / 2.0 + 2, pal::white);
}

// Places one word at the middle of the picture. The glow grows with the lettering at 0.3 of its
// size, so size 26 gets 7.8 and size 46 gets 13.8.
void wordImage(cairo_t* cr, const Entry& e, const std::string& s, double size, const Colour& c,
               const Colour& glow, Font f = Font::Display) {
  text(cr, f, size, s, e.width / 2.0, e.height / 2.0, c, size * 0.3, glow);
}

// enabled is tested before on, so both disabled pictures share the same dull colours and differ
// just in their word. Cyan to blue means on and pink to purple means off only while the button is
// enabled.
void onOff(cairo_t* cr, const Entry& e, bool on, bool enabled) {
  const Colour a = enabled ? (on ? hex(0x40e0ff) : hex(0xff6ad8)) : hex(0x3a3f6a);
  const Colour b = enabled ? (on ? hex(0x2a62d8) : hex(0x7a2ab8)) : hex(0x1e2248);
  pillButton(cr, 0, 0, e.width, e.height, a, b, on ? "ON" : "OFF", 30,
             enabled ? pal::white : pal::white.withAlpha(0.45));
}

// The disc's radius comes from the width alone, so the picture must be at least as tall as it is
// wide, less the margin of 8 at each side, or the disc is cut off.
void arrowButton(cairo_t* cr, const Entry& e, bool up) {
  const double cx = e.width / 2.0, cy = e.height / 2.0;
  cairo_arc(cr, cx, cy, cx - 8, 0, 2 * M_PI);
  setColour(cr, pal::navy);
  cairo_fill_preserve(cr);
  glowStroke(cr, up ? pal::cyan : pal::magenta, 3, 10);
  cairo_new_path(cr);
  // One sign flips the whole chevron. For up, d is -1, which puts the ends at cy + 12 and the tip
  // at cy - 16; y grows downwards, so the tip is on top. For down, the ends are at cy - 12 and the
  // tip at cy + 16.
  const double d = up ? -1 : 1;
  cairo_move_to(cr, cx - 26, cy - d * 12);
  cairo_line_to(cr, cx, cy + d * 16);
  cairo_line_to(cr, cx + 26, cy - d * 12);
  setColour(cr, pal::white);
  cairo_set_line_width(cr, 9);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}

void gear(cairo_t* cr, const Entry& e) {
  const double cx = e.width / 2.0, cy = e.height / 2.0;
  // Sixteen short arcs alternate between radius 78 and 62, giving eight teeth. Each arc covers
  // 0.36 radians of a step of about 0.393, and cairo_arc joins each one to the last with a
  // straight line, which forms the flanks of the teeth.
  for (int i = 0; i < 16; ++i) {
    const double a = i * M_PI / 8;
    const double rr = i % 2 ? 62 : 78;
    if (i == 0) cairo_move_to(cr, cx + std::cos(a) * rr, cy + std::sin(a) * rr);
    cairo_arc(cr, cx, cy, rr, a - 0.18, a + 0.18);
  }
  cairo_close_path(cr);
  // The circle of radius 30 lies inside the toothed outline, so under the even-odd rule it is left
  // unfilled and becomes the axle hole. The rule stays set on the context, since nothing here
  // saves or restores it, and would apply to shapes added later to this picture.
  cairo_arc_negative(cr, cx, cy, 30, 2 * M_PI, 0);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  setColour(cr, hex(0x8a94c8));
  cairo_fill_preserve(cr);
  glowStroke(cr, pal::cyan.withAlpha(0.8), 2.5, 8);
  cairo_new_path(cr);
}

// Strokes an outline and fills nothing, so the middle is left free for the jacket. Music select
// and result share it with different colours.
void jacketFrame(cairo_t* cr, const Entry& e, const Colour& c) {
  roundRectPath(cr, 3, 3, e.width - 6, e.height - 6, 12);
  glowStroke(cr, c, 4, 10);
  cairo_new_path(cr);
}

// Draws one moment of a burst, with t running from 0 to 1. The growth g starts fast and slows down
// while fade falls evenly: at t 0.5, g is 0.75 and the sparkles are 91.25 from the centre. At t 1
// they reach 115, which stays inside a frame of 250 by 250 around the fixed centre 125,125.
void panelAnimFrame(cairo_t* cr, double t) {
  const double cx = 125, cy = 125;
  const double g = 1 - std::pow(1 - t, 2), fade = 1 - t;
  for (int k = 0; k < 10; ++k) {
    // The ten sparkles sit a tenth of a turn apart, and the whole set turns by 1.5 radians over
    // the animation.
    const double a = k * 2 * M_PI / 10 + t * 1.5;
    const double d = 20 + 95 * g;
    sparkle(cr, cx + std::cos(a) * d, cy + std::sin(a) * d, 12 * fade + 2,
            (k % 3 == 0 ? pal::gold : (k % 3 == 1 ? pal::cyan : pal::white)).withAlpha(fade));
  }
  cairo_arc(cr, cx, cy, 30 + 85 * g, 0, 2 * M_PI);
  glowStroke(cr, pal::magenta.withAlpha(fade * 0.8), 3 * fade + 0.5, 8);
  cairo_new_path(cr);
}

}  // namespace

// Nothing is drawn here. Each assignment stores a drawing function under the picture's path, and
// the function runs later with a context and an Entry that gives the size. The lambdas therefore
// capture by value, as the locals of this function are gone by then.
void addScreens(Registry& r) {
  const std::string G = "res/graphics/";
  // logo
  r[G + "logo/background.png"] = [](cairo_t* cr, const Entry& e) {
    screenBackground(cr, e, hex(0x03040c), pal::navy, 4, 200);
    sceneDawn(cr, e);
  };
  r[G + "logo/studio.png"] = [](cairo_t* cr, const Entry& e) {
    const double cx = e.width / 2.0, cy = e.height / 2.0 - 30;
    // Six circles on a ring of radius 70 have neighbouring centres 70 apart. With radius 36 each
    // they overlap by 2, which links them into a chain; a radius below 35 would leave gaps.
    for (int k = 0; k < 6; ++k) {
      const double a = k * M_PI / 3;
      cairo_arc(cr, cx + std::cos(a) * 70, cy + std::sin(a) * 70, 36, 0, 2 * M_PI);
      glowStroke(cr, (k % 2 ? pal::cyan : pal::magenta).withAlpha(0.85), 3, 10);
      cairo_new_path(cr);
    }
    sparkle(cr, cx, cy, 40, pal::white);
    text(cr, Font::Display, 38, "TENVRA", cx, cy + 150, pal::white);
    text(cr, Font::Light, 22, "S T U D I O", cx, cy + 192, pal::cyan);
  };
  r[G + "logo/credit_1.png"] = [](cairo_t* cr, const Entry& e) {
    wordImage(cr, e, "presented by Tenvra Studio", 26, pal::white, pal::cyan, Font::Light);
  };
  r[G + "logo/credit_2.png"] = [](cairo_t* cr, const Entry& e) {
    wordImage(cr, e, "music, stars and a small guide", 24, pal::cyan, pal::violet, Font::Light);
  };
  // title
  r[G + "title/background.png"] = [](cairo_t* cr, const Entry& e) {
    screenBackground(cr, e, pal::night, hex(0x2a1060), 8, 460);
    sceneComet(cr, e);
  };
  r[G + "title/starsystem.png"] = [](cairo_t* cr, const Entry& e) {
    const double cx = e.width / 2.0, cy = e.height / 2.0;
    softDisc(cr, cx, cy, 200, pal::gold.withAlpha(0.5));
    // These radii are fixed, so the outermost orbit needs a picture at least 870 wide and high,
    // plus room for its glow.
    for (double rr : {235.0, 330.0, 435.0}) {
      cairo_arc(cr, cx, cy, rr, 0, 2 * M_PI);
      glowStroke(cr, pal::cyan.withAlpha(0.35), 1.5, 6);
      cairo_new_path(cr);
    }
    planet(cr, cx, cy, 80, hex(0xfff0a0), hex(0xff8a2a), 3, false, 51);
  };
  const struct {
    uint32_t a, b;
    bool ring;
  } planets[] = {{0x7dffc8, 0x124a5a, false},
                 {0xffb36b, 0x8a2a5a, true},
                 {0x8a6bff, 0x1c1450, false},
                 {0x6fd8ff, 0x22307a, true}};
  // File names count from 1 while the index counts from 0, so planets[0] becomes planet_1.png. The
  // last argument, 60 + i, differs for each planet. A ringed planet gets a smaller disc, 0.27 of
  // the width instead of 0.36, which leaves 0.23 rather than 0.14 of the width at each side for
  // the ring.
  for (int i = 0; i < 4; ++i) {
    const auto p = planets[i];
    r[G + "title/planet_" + std::to_string(i + 1) + ".png"] = [p, i](cairo_t* cr, const Entry& e) {
      planet(cr, e.width / 2.0, e.height / 2.0, e.width * (p.ring ? 0.27 : 0.36), hex(p.a),
             hex(p.b), 4, p.ring, 60 + i);
    };
  }
  r[G + "title/frame.png"] = [](cairo_t* cr, const Entry& e) {
    roundRectPath(cr, 18, 18, e.width - 36, e.height - 36, 40);
    glowStroke(cr, pal::cyan.withAlpha(0.5), 2, 10);
    cairo_new_path(cr);
    for (double x : {40.0, e.width - 40.0})
      for (double y : {40.0, e.height - 40.0}) sparkle(cr, x, y, 16, pal::gold);
    // Drawn after the corner sparkles, so it also darkens the lower two. At 40 above the bottom
    // edge the shade has reached roughly 0.68.
    verticalGradient(cr, 0, e.height - 260, e.width, 260, pal::night.withAlpha(0),
                     pal::night.withAlpha(0.8));
  };
  r[G + "title/logo.png"] = [](cairo_t* cr, const Entry& e) {
    gameLogo(cr, e.width / 2.0, e.height / 2.0, 1.0);
  };
  // One function makes both layers of the start button. With glow it draws a halo and a ring and
  // returns before the triangle; without it, the solid disc and the triangle. Both measure from
  // the same centre, so equal-sized pictures line up when stacked.
  auto startSymbol = [](cairo_t* cr, const Entry& e, bool glow) {
    const double cx = e.width / 2.0, cy = e.height / 2.0;
    if (glow) {
      softDisc(cr, cx, cy, cx, pal::cyan.withAlpha(0.9));
      cairo_arc(cr, cx, cy, cx - 30, 0, 2 * M_PI);
      glowStroke(cr, pal::white.withAlpha(0.8), 6, 16);
      return;
    }
    cairo_arc(cr, cx, cy, cx - 26, 0, 2 * M_PI);
    setColour(cr, pal::navy.withAlpha(0.85));
    cairo_fill_preserve(cr);
    glowStroke(cr, pal::cyan, 4, 14);
    cairo_new_path(cr);
    // The triangle is shifted to the right on purpose: its corners at -24, -24 and +40 put its
    // centre of mass within 3 of the disc's centre, so it looks centred.
    cairo_move_to(cr, cx - 24, cy - 38);
    cairo_line_to(cr, cx + 40, cy);
    cairo_line_to(cr, cx - 24, cy + 38);
    cairo_close_path(cr);
    setColour(cr, pal::white);
    cairo_fill(cr);
  };
  r[G + "title/start.png"] = [=](cairo_t* cr, const Entry& e) { startSymbol(cr, e, false); };
  r[G + "title/start_glow.png"] = [=](cairo_t* cr, const Entry& e) { startSymbol(cr, e, true); };
  r[G + "title/touch_en.png"] = [](cairo_t* cr, const Entry& e) {
    wordImage(cr, e, "TOUCH TO START", 30, pal::white, pal::cyan);
  };
  r[G + "title/touch_kr.png"] = [](cairo_t* cr, const Entry& e) {
    wordImage(cr, e, "화면을 터치해 주세요", 28, pal::white, pal::magenta, Font::CjkBold);
  };
  // language choice
  r[G + "lanSelect/background.png"] = [](cairo_t* cr, const Entry& e) {
    screenBackground(cr, e, pal::night, hex(0x1a2a6a), 6, 300);
    sceneGlobe(cr, e);
  };
  r[G + "lanSelect/header.png"] = [](cairo_t* cr, const Entry& e) {
    verticalGradient(cr, 0, 0, e.width, e.height, pal::night.withAlpha(0.95),
                     pal::navy.withAlpha(0.6));
    text(cr, Font::Display, 40, "LANGUAGE", e.width / 2.0, e.height / 2.0 - 10, pal::white, 12);
    text(cr, Font::CjkBold, 20, "언어 · 言語", e.width / 2.0, e.height / 2.0 + 36, pal::cyan);
  };
  r[G + "lanSelect/item.png"] = [](cairo_t* cr, const Entry& e) {
    labelPlate(cr, e, "", pal::cyan, 0);
  };
  const struct {
    const char* lan;
    const char* glyph;
    Font f;
    uint32_t c;
  } flags[] = {{"kr", "한", Font::Cjk, 0x3ef2ff},
               {"jp", "あ", Font::Cjk, 0xff52d9},
               {"en", "A", Font::Display, 0xffd35c}};
  // The fields are copied into locals and captured by value because the flags array no longer
  // exists when the lambda runs. The Korean and Japanese signs are paired with the CJK font and
  // the Latin letter with the display font.
  for (const auto& f : flags) {
    const std::string g = f.glyph;
    const Font font = f.f;
    const uint32_t c = f.c;
    r[G + "lanSelect/flag_" + f.lan + ".png"] = [=](cairo_t* cr, const Entry& e) {
      // Half the width is used for both axes, so the badge fills the square at the top of the
      // picture and extra height below it stays empty.
      const double cx = e.width / 2.0;
      cairo_arc(cr, cx, cx, cx - 8, 0, 2 * M_PI);
      setColour(cr, pal::navy);
      cairo_fill_preserve(cr);
      glowStroke(cr, hex(c), 3, 10);
      cairo_new_path(cr);
      text(cr, font, 48, g, cx, cx, pal::white);
    };
  }
  // mode select
  r[G + "modeSelect/background.png"] = [](cairo_t* cr, const Entry& e) {
    screenBackground(cr, e, pal::night, hex(0x2b1763), 8, 360);
    sceneOrbits(cr, e);
  };
  const char* cards[] = {"freeTraveling", "storyMode", "guide"};
  const char* cardWords[] = {"FREE TRAVEL", "STORY", "GUIDE"};
  // One index ties together cards, cardWords, glows and the kind passed to cardArt. Index 1 gives
  // card_storyMode.png, storyMode_text.png, the word STORY and magenta, so a change of order has
  // to be made in all of them.
  for (int i = 0; i < 3; ++i) {
    r[G + "modeSelect/card_" + cards[i] + ".png"] = [i](cairo_t* cr, const Entry& e) {
      cardArt(cr, e, i);
    };
    const std::string w = cardWords[i];
    const Colour glows[] = {pal::cyan, pal::magenta, pal::gold};
    const Colour gl = glows[i];
    r[G + "modeSelect/" + cards[i] + "_text.png"] = [w, gl](cairo_t* cr, const Entry& e) {
      wordImage(cr, e, w, 46, pal::white, gl);
    };
  }
  r[G + "modeSelect/button_confirm.png"] = [](cairo_t* cr, const Entry& e) {
    buttonPicture(cr, e, "", hex(0xffd35c), hex(0xff5a9a));
  };
  r[G + "modeSelect/point.png"] = [](cairo_t* cr, const Entry& e) {
    softDisc(cr, e.width / 2.0, e.height / 2.0, 30, pal::cyan.withAlpha(0.8));
    cairo_arc(cr, e.width / 2.0, e.height / 2.0, 14, 0, 2 * M_PI);
    setColour(cr, pal::white);
    cairo_fill(cr);
  };
  // music select
  const std::string M = G + "musicSelect/";
  r[M + "background.png"] = [](cairo_t* cr, const Entry& e) {
    screenBackground(cr, e, pal::night, hex(0x1c1450), 7, 340);
    sceneSound(cr, e);
  };
  r[M + "topbar.png"] = [](cairo_t* cr, const Entry& e) {
    verticalGradient(cr, 0, 0, e.width, e.height, pal::night, pal::navy.withAlpha(0.5));
    text(cr, Font::Display, 36, "FREE TRAVEL", e.width / 2.0, e.height / 2.0, pal::white, 12);
  };
  r[M + "panel.png"] = [](cairo_t* cr, const Entry& e) {
    panel(cr, 6, 6, e.width - 12, e.height - 12, 28, pal::cyan);
  };
  r[M + "jacket_frame.png"] = [](cairo_t* cr, const Entry& e) { jacketFrame(cr, e, pal::cyan); };
  r[M + "jacket_dim.png"] = [](cairo_t* cr, const Entry& e) {
    roundRectPath(cr, 0, 0, e.width, e.height, 8);
    setColour(cr, pal::night);
    cairo_fill(cr);
    rocket(cr, e.width / 2.0, e.height / 2.0, 110, 30, hex(0xdfe6ff));
  };
  r[M + "ticket.png"] = [](cairo_t* cr, const Entry& e) {
    roundRectPath(cr, 4, 4, e.width - 8, e.height - 8, 8);
    setColour(cr, pal::gold);
    cairo_fill(cr);
    // Punches two half-round notches of radius 9 at 70 percent of the width. The CLEAR operator
    // erases the gold instead of painting over it, and OVER must be put back afterwards, or the
    // word below would erase as well.
    for (double y : {4.0, e.height - 4.0}) {
      cairo_arc(cr, e.width * 0.7, y, 9, 0, 2 * M_PI);
      cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
      cairo_fill(cr);
      cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
    text(cr, Font::Display, 20, "GO!", e.width * 0.36, e.height / 2.0, pal::ink);
  };
  r[M + "panel_anim.png"] = [](cairo_t* cr, const Entry& e) {
    eachFrame(cr, e, [](cairo_t* c, int, double t) { panelAnimFrame(c, t); });
  };
  r[M + "diff_button.png"] = [](cairo_t* cr, const Entry& e) {
    roundRectPath(cr, 4, 4, e.width - 8, e.height - 8, 14);
    setColour(cr, pal::navy.withAlpha(0.8));
    cairo_fill_preserve(cr);
    setColour(cr, pal::white.withAlpha(0.4));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
  };
  // Uses the same inset and corner radius as diff_button.png, so that over a button of equal size
  // the highlight matches its edge. Change the two together.
  r[M + "diff_highlight.png"] = [](cairo_t* cr, const Entry& e) {
    roundRectPath(cr, 4, 4, e.width - 8, e.height - 8, 14);
    setColour(cr, pal::magenta.withAlpha(0.35));
    cairo_fill_preserve(cr);
    glowStroke(cr, pal::white, 3, 10);
  };
  // Eleven plates, 00 to 10 inclusive. The file name and the number on the plate use the same
  // two-digit format, so level/07.png shows 07.
  for (int i = 0; i <= 10; ++i) {
    char n[32];
    std::snprintf(n, sizeof n, "level/%02d.png", i);
    r[M + n] = [i](cairo_t* cr, const Entry& e) { levelPlate(cr, e, i); };
  }
  r[M + "option_dim.png"] = [](cairo_t* cr, const Entry& e) { cover(cr, e, 0.7); };
  r[M + "option_item.png"] = [](cairo_t* cr, const Entry& e) {
    labelPlate(cr, e, "", pal::magenta, 0);
  };
  // option windows
  const std::string O = G + "option/";
  r[O + "background.png"] = [](cairo_t* cr, const Entry& e) {
    cover(cr, e, 0.85);
    // tall enough for five option blocks and the note speed lane down to its line at 1200
    panel(cr, 30, 40, 660, 1200, 40, pal::cyan, 0.9);
  };
  // The pairs decay to plain character pointers, which lets words of different lengths share one
  // list. The copy into word is needed because C++17 does not let a lambda capture a structured
  // binding.
  for (auto [h, w] : {std::pair{"clap", "CLAP SOUND"}, std::pair{"mirror", "MIRROR"},
                      std::pair{"random", "RANDOM"}, std::pair{"precise", "PRECISE INPUT"},
                      std::pair{"fastslow", "FAST / SLOW"}}) {
    const std::string word = w;
    r[O + "header_" + h + ".png"] = [word](cairo_t* cr, const Entry& e) {
      labelPlate(cr, e, word, pal::magenta, 30);
    };
  }
  for (bool on : {true, false})
    for (bool en : {true, false})
      r[O + "button_" + (on ? "on" : "off") + "_" + (en ? "enabled" : "disabled") + ".png"] =
          [on, en](cairo_t* cr, const Entry& e) { onOff(cr, e, on, en); };
  r[O + "button_close.png"] = [](cairo_t* cr, const Entry& e) {
    buttonPicture(cr, e, "BACK", hex(0x2a2f58), hex(0x10122e), 24);
  };
  r[O + "lane.png"] = [](cairo_t* cr, const Entry& e) {
    roundRectPath(cr, 10, 0, e.width - 20, e.height, 20);
    verticalGradient(cr, 10, 0, e.width - 20, e.height, pal::cyan.withAlpha(0),
                     pal::cyan.withAlpha(0.3));
    // Both edges go into one path and are stroked once. Each move_to starts a separate line, so
    // the two sides are not joined across the lane.
    for (double x : {10.0, e.width - 10.0}) {
      cairo_move_to(cr, x, 0);
      cairo_line_to(cr, x, e.height);
    }
    setColour(cr, pal::cyan.withAlpha(0.7));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
  };
  r[O + "gear.png"] = [](cairo_t* cr, const Entry& e) { gear(cr, e); };
  r[O + "button_up.png"] = [](cairo_t* cr, const Entry& e) { arrowButton(cr, e, true); };
  r[O + "button_down.png"] = [](cairo_t* cr, const Entry& e) { arrowButton(cr, e, false); };
  // sync window
  const std::string S = G + "sync/";
  // Six buttons, one per sign and step. The label carries the sign and the file name a letter, so
  // plus with 10 gives +10 in button_p10.png and minus with 100 gives -100 in button_m100.png.
  for (bool plus : {true, false})
    for (int step : {1, 10, 100}) {
      const std::string label = std::string(plus ? "+" : "-") + std::to_string(step);
      r[S + "button_" + (plus ? "p" : "m") + std::to_string(step) + ".png"] = [=](cairo_t* cr,
                                                                                  const Entry& e) {
        buttonPicture(cr, e, label, plus ? hex(0x40e0ff) : hex(0xff6ad8),
                      plus ? hex(0x2a62d8) : hex(0x7a2ab8), 30);
      };
    }
  r[S + "background.png"] = [](cairo_t* cr, const Entry& e) {
    cover(cr, e, 0.85);
    panel(cr, 30, 120, 660, 960, 40, pal::magenta, 0.9);
  };
  r[S + "button_touch.png"] = [](cairo_t* cr, const Entry& e) {
    buttonPicture(cr, e, "TOUCH SETTING", hex(0xffd35c), hex(0xff5a9a), 26);
  };
  r[S + "tap.png"] = [](cairo_t* cr, const Entry& e) {
    const double c = e.width / 2.0;
    softDisc(cr, c, c, c, pal::magenta.withAlpha(0.5));
    cairo_arc(cr, c, c, c - 40, 0, 2 * M_PI);
    setColour(cr, pal::navy);
    cairo_fill_preserve(cr);
    glowStroke(cr, pal::cyan, 5, 16);
    cairo_new_path(cr);
    text(cr, Font::Display, 44, "TAP", c, c, pal::white, 12);
  };
  r[S + "button_start.png"] = [](cairo_t* cr, const Entry& e) {
    buttonPicture(cr, e, "", hex(0x40e0ff), hex(0x2a62d8));
  };
  r[S + "slot.png"] = [](cairo_t* cr, const Entry& e) {
    roundRectPath(cr, 4, 4, e.width - 8, e.height - 8, 16);
    setColour(cr, pal::night.withAlpha(0.8));
    cairo_fill_preserve(cr);
    glowStroke(cr, pal::cyan.withAlpha(0.7), 2, 6);
  };
  // result
  const std::string R = G + "result/";
  r[R + "background.png"] = [](cairo_t* cr, const Entry& e) {
    screenBackground(cr, e, pal::night, hex(0x3a1464), 8, 380);
    planet(cr, 600, 1120, 160, hex(0x8a6bff), hex(0x1c1450), 6, true, 71);
  };
  r[R + "panel.png"] = [](cairo_t* cr, const Entry& e) {
    panel(cr, 6, 6, e.width - 12, e.height - 12, 36, pal::cyan);
  };
  r[R + "jacket_frame.png"] = [](cairo_t* cr, const Entry& e) { jacketFrame(cr, e, pal::gold); };
  const struct {
    const char* name;
    const char* word;
    Colour c;
  } grades[] = {{"blue", "BLUE", pal::gradeBlue},
                {"white", "WHITE", pal::gradeWhite},
                {"yellow", "YELLOW", pal::gradeYellow},
                {"red", "RED", pal::gradeRed}};
  for (const auto& g : grades) {
    const std::string w = g.word;
    const Colour c = g.c;
    r[R + "label_" + g.name + ".png"] = [w, c](cairo_t* cr, const Entry& e) {
      roundRectPath(cr, 4, 4, e.width - 8, e.height - 8, (e.height - 8) / 2.0);
      setColour(cr, c);
      cairo_fill_preserve(cr);
      glowStroke(cr, c.withAlpha(0.6), 1, 8);
      cairo_new_path(cr);
      // A cut on the sum of the three components picks the lettering: a grey of 0.7 each sums to
      // 2.1 and gets dark ink, while 0.6 each sums to 1.8 and gets white. A sum of exactly 2.0
      // counts as dark.
      const bool light = c.r + c.g + c.b > 2.0;  // white and yellow plates take dark letters
      text(cr, Font::Display, 22, w, e.width / 2.0, e.height / 2.0, light ? pal::ink : pal::white);
    };
  }
  for (const char* l : {"score", "rate", "combo"}) {
    // The pointers are wrapped in std::string so that the text is compared and not the addresses.
    // combo is the fallback, so a name added to the list would read MAX COMBO until it gets its
    // own case.
    const std::string w =
        std::string(l) == "score" ? "SCORE" : (std::string(l) == "rate" ? "ACCURACY" : "MAX COMBO");
    r[R + "label_" + l + ".png"] = [w](cairo_t* cr, const Entry& e) {
      wordImage(cr, e, w, 26, pal::cyan, pal::violet);
    };
  }
  const struct {
    const char* name;
    const char* word;
    uint32_t a, b;
  } rbuttons[] = {{"replay", "REPLAY", 0x8a6bff, 0x3a2a9a},
                  {"next", "NEXT", 0xffd35c, 0xff5a9a},
                  {"share", "SHARE", 0x3ef2ff, 0x2656b8}};
  for (const auto& b : rbuttons) {
    const std::string w = b.word;
    const uint32_t a = b.a, c = b.b;
    r[R + "button_" + b.name + ".png"] = [=](cairo_t* cr, const Entry& e) {
      buttonPicture(cr, e, w, hex(a), hex(c), 24);
    };
  }
  r[R + "missionClearPopup.png"] = [](cairo_t* cr, const Entry& e) {
    panel(cr, 6, 6, e.width - 12, e.height - 12, 32, pal::gold);
    for (int i = 0; i < 4; ++i) sparkle(cr, 40 + i * 160, 30 + (i % 2) * 150, 10, pal::gold);
  };
  // credits
  const std::string K = G + "credit/";
  r[K + "background.png"] = [](cairo_t* cr, const Entry& e) {
    screenBackground(cr, e, pal::navy, hex(0x03040c), 5,
                     300);  // lit from above, unlike the screens before it
    sceneMilkyWay(cr, e);
  };
  // Ignores the Entry and draws around 40,40 with a glow of radius 38, so it fits a picture of 80
  // by 80.
  r[K + "star.png"] = [](cairo_t* cr, const Entry&) {
    softDisc(cr, 40, 40, 38, pal::white.withAlpha(0.6));
    starShape(cr, 40, 40, 26, 0.45, 0);
    setColour(cr, pal::white);
    cairo_fill(cr);
  };
  r[K + "producer.png"] = [](cairo_t* cr, const Entry& e) {
    gameLogo(cr, e.width / 2.0, e.height / 2.0 - 20, 0.8);
    text(cr, Font::Light, 24, "produced by Tenvra Studio", e.width / 2.0, e.height - 40, pal::cyan);
  };
  r[K + "separator.png"] = [](cairo_t* cr, const Entry& e) {
    // Fades from clear at both ends to solid gold in the middle; a quarter of the way along the
    // opacity is 0.5. The pattern is released after the fill, and the context holds its own
    // reference until another source is set.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, e.width, 0);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0);
    cairo_pattern_add_color_stop_rgba(p, 0.5, pal::gold.r, pal::gold.g, pal::gold.b, 1);
    cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0);
    roundRectPath(cr, 0, 0, e.width, e.height, 4);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  };
  r[K + "closing.png"] = [](cairo_t* cr, const Entry& e) {
    text(cr, Font::Display, 44, "THANK YOU", e.width / 2.0, e.height / 2.0 - 30, pal::white, 14,
         pal::magenta);
    text(cr, Font::Light, 24, "for travelling with us", e.width / 2.0, e.height / 2.0 + 30,
         pal::cyan);
    rocket(cr, e.width / 2.0, e.height - 40, 60, 90, hex(0xdfe6ff));
  };
}

}  // namespace artgen
