// The play scene: notes, long-note bodies, judgements, combo digits, top bar, gauge, pause menu,
// field scenery, lane tracks, key beams, lane buttons and hit effects.
#include <cmath>

#include "drawers.h"

namespace artgen {

namespace {

// Registers the drawers for the play scene: notes, lanes, buttons, judgement words, gauge, pause
// menu, scenery and hit effects. The helpers hold the shapes and take colours as arguments, so a
// family of pictures such as the lane, stream and gate variants differs only in what addPlay
// passes in. addPlay stores lambdas by path, and a drawer paints when it is called with a context
// and an Entry. Animated pictures go through eachFrame, and their helpers derive the state from
// the frame's time or index alone, keeping nothing between frames. Shapes are laid as cairo paths,
// often filled with the path preserved, then outlined and cleared.
void noteGem(cairo_t* cr, const Entry& e, const Colour& core, const Colour& rim) {
  // The margin leaves room for the glow around the rim. The radius is half the inner height, so
  // the ends are round: a height of 60 gives an inner height of 48 and a radius of 24.
  const double m = 6;
  roundRectPath(cr, m, m, e.width - 2 * m, e.height - 2 * m, (e.height - 2 * m) / 2);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, e.height);
  cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 1);
  cairo_pattern_add_color_stop_rgba(p, 0.45, core.r, core.g, core.b, 1);
  // Blue is darkened less than red and green, so the lower edge turns cooler as well as darker.
  cairo_pattern_add_color_stop_rgba(p, 1, core.r * 0.5, core.g * 0.5, core.b * 0.6, 1);
  cairo_set_source(cr, p);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(p);
  glowStroke(cr, rim, 2, 8);
  cairo_new_path(cr);
  sparkle(cr, e.width / 2.0, e.height / 2.0, e.height * 0.32, pal::white);
}

// The colour changes only across the width and is clear in the outer 4 percent on both sides, so
// the body has soft edges and looks alike along its length apart from the sparkles.
void longBody(cairo_t* cr, const Entry& e, const Colour& c) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, e.width, 0);
  cairo_pattern_add_color_stop_rgba(p, 0.04, c.r, c.g, c.b, 0.0);
  cairo_pattern_add_color_stop_rgba(p, 0.2, c.r, c.g, c.b, 0.55);
  cairo_pattern_add_color_stop_rgba(p, 0.5, 1, 1, 1, 0.85);
  cairo_pattern_add_color_stop_rgba(p, 0.8, c.r, c.g, c.b, 0.55);
  cairo_pattern_add_color_stop_rgba(p, 0.96, c.r, c.g, c.b, 0.0);
  cairo_rectangle(cr, 0, 0, e.width, e.height);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  // Sparkles sit at 20, 70, 120 and so on. With a height that is a multiple of 50 the spacing
  // carries on unbroken when copies are stacked.
  for (int y = 20; y < e.height; y += 50)
    sparkle(cr, e.width / 2.0, y, 7, pal::white.withAlpha(0.8));
}

void judgeWord(cairo_t* cr, const Entry& e, const std::string& word, const Colour& c,
               const Colour& glow) {
  // The first pass brings the glow and the second sets the plain word over it, so the letters stay
  // crisp. Both must use the same size and position.
  text(cr, Font::Display, 76, word, e.width / 2.0, e.height / 2.0, c, 26, glow);
  text(cr, Font::Display, 76, word, e.width / 2.0, e.height / 2.0, c);
}

// The fill and the side lines both fade in from nothing at the top, the fill to 0.22 and the lines
// to 0.8 at the bottom. The lines run along the edges of the filled shape, at 4 from either side,
// so the two insets belong together.
void laneTrack(cairo_t* cr, const Entry& e, const Colour& c) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, e.height);
  cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, 0);
  cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, 0.22);
  roundRectPath(cr, 4, 0, e.width - 8, e.height, 8);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  for (double x : {4.0, e.width - 4.0}) {
    cairo_pattern_t* s = cairo_pattern_create_linear(0, 0, 0, e.height);
    cairo_pattern_add_color_stop_rgba(s, 0, c.r, c.g, c.b, 0);
    cairo_pattern_add_color_stop_rgba(s, 1, c.r, c.g, c.b, 0.8);
    cairo_move_to(cr, x, 0);
    cairo_line_to(cr, x, e.height);
    cairo_set_source(cr, s);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // Releases this loop's own reference. The context took one of its own when the pattern was set
    // as source.
    cairo_pattern_destroy(s);
  }
}

// A trapezoid that widens towards the bottom, from an inset of 20 to one of 2. The alpha climbs
// slowly to 0.35 at 70 percent of the height and then quickly to a bright white foot.
void keyBeam(cairo_t* cr, const Entry& e, const Colour& c) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, e.height);
  cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, 0);
  cairo_pattern_add_color_stop_rgba(p, 0.7, c.r, c.g, c.b, 0.35);
  cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0.8);
  cairo_move_to(cr, 20, 0);
  cairo_line_to(cr, e.width - 20, 0);
  cairo_line_to(cr, e.width - 2, e.height);
  cairo_line_to(cr, 2, e.height);
  cairo_close_path(cr);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

void laneButton(cairo_t* cr, const Entry& e, const Colour& c, bool pressed) {
  // Half the smaller side less a margin of 10. For 160 by 80 this gives r = 30 and a pill from 10
  // to 150 across and 10 to 70 down. A picture no wider than it is tall gets a circle.
  const double cx = e.width / 2.0, cy = e.height / 2.0, r = std::min(cx, cy) - 10;
  // Has to come before the pill, which is painted over it so that only the part outside the pill
  // shows as a halo.
  if (pressed) softDisc(cr, cx, cy, r + 10, c.withAlpha(0.9));
  roundRectPath(cr, cx - e.width / 2.0 + 10, cy - r, e.width - 20, 2 * r, r);
  // The inner circle is shifted up by 0.4 of r, which makes the light seem to fall on the upper
  // part of the button.
  cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy - r * 0.4, 4, cx, cy, r * 1.4);
  const Colour top = pressed ? pal::white : c.mix(pal::white, 0.2);
  const Colour bot = pressed ? c : pal::navy;
  cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, pressed ? 1 : 0.5);
  cairo_pattern_add_color_stop_rgba(p, 1, bot.r, bot.g, bot.b, 0.9);
  cairo_set_source(cr, p);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(p);
  glowStroke(cr, c, pressed ? 4 : 2.5, 10);
  cairo_new_path(cr);
  sparkle(cr, cx, cy, r * 0.35, pal::white.withAlpha(pressed ? 1 : 0.6));
}

void hitBurst(cairo_t* cr, double t, const Colour& c) {
  const double cx = 100, cy = 100;
  // Needs t between 0 and 1: above 1 the base is negative, and a fractional power of that is not a
  // number. At t = 0.5 g is about 0.82, so most of the growth happens in the first half.
  const double g = 1 - std::pow(1 - t, 2.5), fade = 1 - t;
  softDisc(cr, cx, cy, 30 + 70 * g, c.withAlpha(0.8 * fade));
  cairo_arc(cr, cx, cy, 20 + 72 * g, 0, 2 * M_PI);
  glowStroke(cr, pal::white.withAlpha(fade), 2 + 5 * fade, 10);
  cairo_new_path(cr);
  for (int k = 0; k < 8; ++k) {
    // Adding t turns the eight rays by up to one radian while they move outwards. Each ray covers
    // the outer 40 percent of its distance d, so it also lengthens as the burst grows.
    const double a = k * M_PI / 4 + t;
    const double d = 16 + 80 * g;
    cairo_move_to(cr, cx + std::cos(a) * d * 0.6, cy + std::sin(a) * d * 0.6);
    cairo_line_to(cr, cx + std::cos(a) * d, cy + std::sin(a) * d);
    setColour(cr, pal::white.withAlpha(fade));
    cairo_set_line_width(cr, 3 * fade + 0.5);
    cairo_stroke(cr);
  }
  // The spark shrinks from 46 to 6 and is gone in the second half. At t = 0.25 its size is 26.
  if (t < 0.5) sparkle(cr, cx, cy, 40 * (1 - 2 * t) + 6, pal::white);
}

// Draws frame i of n, where n must not be zero. The glow and the sway use whole turns and the
// sparkles whole lifetimes, so frame n would equal frame 0 and the loop has no visible seam.
void longLoop(cairo_t* cr, int i, int n) {
  const double cx = 100, cy = 120;
  const double phase = 2 * M_PI * i / n;
  softDisc(cr, cx, cy, 70 + 8 * std::sin(phase), pal::cyan.withAlpha(0.7));
  for (int k = 0; k < 6; ++k) {
    // The six sparkles are a sixth of a lifetime apart, and fmod starts a finished one again at
    // the bottom. With n = 8, i = 2 and k = 3, life is 0.25 + 0.5 = 0.75, so y is 47.5 and the
    // alpha 0.25. As the alpha reaches zero at the end of a life, the jump back is not seen.
    const double life = std::fmod(i / double(n) + k / 6.0, 1.0);
    const double x = cx + std::sin(k * 2.1 + phase) * 40;
    const double y = cy + 40 - life * 150;
    sparkle(cr, x, y, 10 * (1 - life) + 3, (k % 2 ? pal::white : pal::gold).withAlpha(1 - life));
  }
}

void menuWord(cairo_t* cr, const Entry& e, const std::string& word, const Colour& rim) {
  labelPlate(cr, e, word, rim, 40);
}

void digit(cairo_t* cr, const Entry& e, int d) {
  text(cr, Font::Number, 108, std::to_string(d), e.width / 2.0, e.height / 2.0 + 4, pal::white, 18,
       pal::cyan);
}

}  // namespace

// The colour arguments tie the families together: cyan for plain lanes, magenta for stream and
// gold for gate, across tracks, beams and buttons. Notes use the same three as rims. To restyle a
// family, change all its entries.
void addPlay(Registry& r) {
  const std::string P = "res/graphics/playScene/";
  r[P + "note.png"] = [](cairo_t* cr, const Entry& e) { noteGem(cr, e, hex(0x35a6ff), pal::cyan); };
  r[P + "streamNote.png"] = [](cairo_t* cr, const Entry& e) {
    noteGem(cr, e, hex(0xff4f7a), pal::magenta);
  };
  r[P + "gateNote.png"] = [](cairo_t* cr, const Entry& e) {
    noteGem(cr, e, hex(0xffc23a), pal::gold);
  };
  // Each long body takes the core colour of its note above, so a held note and its head match. A
  // change to one belongs in the other.
  r[P + "long.png"] = [](cairo_t* cr, const Entry& e) { longBody(cr, e, hex(0x35a6ff)); };
  r[P + "streamLong.png"] = [](cairo_t* cr, const Entry& e) { longBody(cr, e, hex(0xff4f7a)); };
  r[P + "gateLong.png"] = [](cairo_t* cr, const Entry& e) { longBody(cr, e, hex(0xffc23a)); };
  r[P + "mask2.png"] = [](cairo_t* cr, const Entry& e) {
    setColour(cr, hex(0x000000));
    cairo_paint(cr);
    // White between two black edges 4 wide, the same inset that laneTrack uses for its sides.
    cairo_rectangle(cr, 4, 0, e.width - 8, e.height);
    setColour(cr, hex(0xffffff));
    cairo_fill(cr);
  };
  r[P + "judge_BLUE.png"] = [](cairo_t* cr, const Entry& e) {
    judgeWord(cr, e, "BLUE", pal::gradeBlue, pal::cyan);
  };
  r[P + "judge_WHITE.png"] = [](cairo_t* cr, const Entry& e) {
    judgeWord(cr, e, "WHITE", pal::gradeWhite, hex(0xa8c8ff));
  };
  r[P + "judge_YELLOW.png"] = [](cairo_t* cr, const Entry& e) {
    judgeWord(cr, e, "YELLOW", pal::gradeYellow, hex(0xff9a2a));
  };
  r[P + "judge_RED.png"] = [](cairo_t* cr, const Entry& e) {
    judgeWord(cr, e, "RED", pal::gradeRed, hex(0xff1a4a));
  };
  // The digit is captured by value because the loop variable is gone when the drawer runs.
  for (int d = 0; d < 10; ++d)
    r[P + "text_" + std::to_string(d) + ".png"] = [d](cairo_t* cr, const Entry& e) {
      digit(cr, e, d);
    };
  r[P + "text_combo.png"] = [](cairo_t* cr, const Entry& e) {
    text(cr, Font::Display, 40, "COMBO", e.width / 2.0, e.height / 2.0, pal::gold, 12,
         pal::magenta);
  };
  r[P + "upperdim.png"] = [](cairo_t* cr, const Entry& e) {
    verticalGradient(cr, 0, 0, e.width, e.height, pal::night.withAlpha(0.95),
                     pal::navy.withAlpha(0.7));
    cairo_move_to(cr, 0, e.height - 2);
    cairo_line_to(cr, e.width, e.height - 2);
    glowStroke(cr, pal::cyan.withAlpha(0.8), 2, 8);
  };
  r[P + "back.png"] = [](cairo_t* cr, const Entry& e) {
    cairo_arc(cr, e.width / 2.0, e.height / 2.0, 32, 0, 2 * M_PI);
    setColour(cr, pal::navy.withAlpha(0.9));
    cairo_fill_preserve(cr);
    glowStroke(cr, pal::cyan, 2.5, 8);
    cairo_new_path(cr);
    // Offsets from the centre for two upright bars, covering -14 to -4 and 4 to 14, which form a
    // pause symbol inside the disc.
    for (double x : {-9.0, 9.0}) {
      roundRectPath(cr, e.width / 2.0 + x - 5, e.height / 2.0 - 14, 10, 28, 4);
      setColour(cr, pal::white);
      cairo_fill(cr);
    }
  };
  r[P + "gauge_bg.png"] = [](cairo_t* cr, const Entry& e) {
    roundRectPath(cr, 2, 2, e.width - 4, e.height - 4, (e.height - 4) / 2.0);
    setColour(cr, pal::night.withAlpha(0.85));
    cairo_fill_preserve(cr);
    glowStroke(cr, pal::cyan.withAlpha(0.7), 2, 6);
  };
  r[P + "gauge_fill.png"] = [](cairo_t* cr, const Entry& e) {
    // The gradient is laid over the picture's full width, so a colour belongs to a place on the
    // gauge: magenta at the left, cyan at 60 percent, mint at the right end.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, e.width, 0);
    cairo_pattern_add_color_stop_rgba(p, 0, pal::magenta.r, pal::magenta.g, pal::magenta.b, 1);
    cairo_pattern_add_color_stop_rgba(p, 0.6, pal::cyan.r, pal::cyan.g, pal::cyan.b, 1);
    cairo_pattern_add_color_stop_rgba(p, 1, pal::mint.r, pal::mint.g, pal::mint.b, 1);
    roundRectPath(cr, 0, 0, e.width, e.height, e.height / 2.0);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    roundRectPath(cr, 4, 2, e.width - 8, e.height * 0.35, 3);
    setColour(cr, pal::white.withAlpha(0.4));
    cairo_fill(cr);
  };
  r[P + "gauge_mask.png"] = [](cairo_t* cr, const Entry& e) {
    // The same outline as the gauge fill, with rounded ends of half the height, so the two shapes
    // coincide at equal sizes. Keep them in step.
    roundRectPath(cr, 0, 0, e.width, e.height, e.height / 2.0);
    setColour(cr, pal::gradeWhite);
    cairo_fill(cr);
  };
  r[P + "pause.png"] = [](cairo_t* cr, const Entry& e) {
    text(cr, Font::Display, 72, "PAUSE", e.width / 2.0, e.height / 2.0, pal::white, 22,
         pal::magenta);
  };
  r[P + "pause_resume.png"] = [](cairo_t* cr, const Entry& e) {
    menuWord(cr, e, "RESUME", pal::cyan);
  };
  r[P + "pause_restart.png"] = [](cairo_t* cr, const Entry& e) {
    menuWord(cr, e, "RESTART", pal::gold);
  };
  r[P + "pause_exit.png"] = [](cairo_t* cr, const Entry& e) {
    menuWord(cr, e, "EXIT", pal::magenta);
  };
  r[P + "background.png"] = [](cairo_t* cr, const Entry& e) {
    screenBackground(cr, e, pal::night, hex(0x1c0f48), 7, 380);
    // The planets sit behind the lanes: dimmed well below the notes.
    cairo_push_group(cr);
    planet(cr, 610, 180, 90, hex(0x8a6bff), hex(0x1c1450), 5, true, 21);
    planet(cr, 90, 620, 46, hex(0x7dffc8), hex(0x124a5a), 3, false, 22);
    // The planets were painted into a group, and the alpha is applied to the finished group.
    // Dimming each shape separately would let overlapping parts of a planet show through one
    // another.
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, 0.3);
  };
  r[P + "judgeline.png"] = [](cairo_t* cr, const Entry& e) {
    cairo_move_to(cr, 10, e.height / 2.0);
    cairo_line_to(cr, e.width - 10, e.height / 2.0);
    glowStroke(cr, pal::cyan, 3, 16);
    // Drops the old path before the same line is laid again, so the thin white core is stroked by
    // itself on top of the glow.
    cairo_new_path(cr);
    cairo_move_to(cr, 10, e.height / 2.0);
    cairo_line_to(cr, e.width - 10, e.height / 2.0);
    setColour(cr, pal::white);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
  };
  r[P + "lane.png"] = [](cairo_t* cr, const Entry& e) { laneTrack(cr, e, pal::cyan); };
  r[P + "lane_stream.png"] = [](cairo_t* cr, const Entry& e) { laneTrack(cr, e, pal::magenta); };
  r[P + "lane_gate.png"] = [](cairo_t* cr, const Entry& e) { laneTrack(cr, e, pal::gold); };
  r[P + "keybeam.png"] = [](cairo_t* cr, const Entry& e) { keyBeam(cr, e, pal::cyan); };
  r[P + "keybeam_stream.png"] = [](cairo_t* cr, const Entry& e) { keyBeam(cr, e, pal::magenta); };
  r[P + "keybeam_gate.png"] = [](cairo_t* cr, const Entry& e) { keyBeam(cr, e, pal::gold); };
  r[P + "button_lane.png"] = [](cairo_t* cr, const Entry& e) {
    laneButton(cr, e, pal::cyan, false);
  };
  r[P + "button_lane_pressed.png"] = [](cairo_t* cr, const Entry& e) {
    laneButton(cr, e, pal::cyan, true);
  };
  r[P + "button_stream.png"] = [](cairo_t* cr, const Entry& e) {
    laneButton(cr, e, pal::magenta, false);
  };
  r[P + "button_stream_pressed.png"] = [](cairo_t* cr, const Entry& e) {
    laneButton(cr, e, pal::magenta, true);
  };
  r[P + "button_gate.png"] = [](cairo_t* cr, const Entry& e) {
    laneButton(cr, e, pal::gold, false);
  };
  r[P + "button_gate_pressed.png"] = [](cairo_t* cr, const Entry& e) {
    laneButton(cr, e, pal::gold, true);
  };
  r[P + "hit_blue.png"] = [](cairo_t* cr, const Entry& e) {
    eachFrame(cr, e, [](cairo_t* c, int, double t) { hitBurst(c, t, pal::gradeBlue); });
  };
  r[P + "hit_red.png"] = [](cairo_t* cr, const Entry& e) {
    eachFrame(cr, e, [](cairo_t* c, int, double t) { hitBurst(c, t, hex(0xff4f7a)); });
  };
  r[P + "long_fx.png"] = [](cairo_t* cr, const Entry& e) {
    // Passes the frame index and count, not the time, because longLoop needs i / n to make the
    // last frame lead back into the first.
    eachFrame(cr, e, [&](cairo_t* c, int i, double) { longLoop(c, i, e.frames); });
  };
  const uint32_t rocketColours[] = {0xdfe6ff, 0xffd35c, 0x8af0ff, 0xffa8e8, 0xb8ffd8};
  for (int i = 1; i <= 5; ++i) {
    // The pictures count from 1 and the colours from 0, hence i - 1. The value is copied for the
    // lambda, as the array ends with this function. Odd rockets lean by 12 and even ones by -12.
    const uint32_t colour = rocketColours[i - 1];
    r[P + "deco_rocket_" + std::to_string(i) + ".png"] = [colour, i](cairo_t* cr, const Entry& e) {
      rocket(cr, e.width / 2.0, e.height / 2.0 - 14, 100, (i % 2 ? 12 : -12), hex(colour));
    };
  }
  r[P + "deco_star.png"] = [](cairo_t* cr, const Entry& e) {
    softDisc(cr, e.width / 2.0, e.height / 2.0, 28, pal::gold.withAlpha(0.6));
    starShape(cr, e.width / 2.0, e.height / 2.0, 20, 0.45, 0);
    setColour(cr, pal::gold);
    cairo_fill(cr);
  };
  r[P + "deco_streak.png"] = [](cairo_t* cr, const Entry& e) {
    const double cx = e.width / 2.0, cy = e.height / 2.0;
    for (int k = 0; k < 5; ++k) {
      // Each arc lies 34 further out and starts 1.2 radians later, while it sweeps only 1.1, which
      // leaves a gap of 0.1 in angle. The last ends at 4 * 1.2 + 1.1 = 5.9, just short of a full
      // turn.
      const double rr = 60 + k * 34, a0 = k * 1.2;
      cairo_arc(cr, cx, cy, rr, a0, a0 + 1.1);
      glowStroke(cr, (k % 2 ? pal::cyan : pal::white).withAlpha(0.45), 2, 6);
      // Without this, cairo would join a path left over from one arc to the start of the next with
      // a straight line.
      cairo_new_path(cr);
    }
  };
}

}  // namespace artgen
