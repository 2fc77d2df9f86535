// Pages of the per-screen tutorials: a small picture of the screen with the point of the page
// lit up, and the page number. The words come from the help texts under the picture.
#include <cmath>

#include "drawers.h"

namespace artgen {

namespace {

// Draws the tutorial pictures: a panel with a miniature screen, on which one feature is framed or
// pointed at, beside the page number. addHelp registers a drawer per page; when called, it lays
// the panel and the empty mock screen, clips to that screen, hands over to the page function
// chosen by the set's name, then lifts the clip for the number and ornaments. The page functions
// draw the same mock contents for their screen first and then add the marks for the requested
// page, so the marks lie on top. Positions are offsets or fractions of the rectangle passed in.
void mockScreen(cairo_t* cr, double x, double y, double w, double h) {
  roundRectPath(cr, x, y, w, h, 26);
  verticalGradient(cr, x, y, w, h, pal::night, pal::violet);
  roundRectPath(cr, x, y, w, h, 26);
  glowStroke(cr, pal::white.withAlpha(0.7), 3, 6);
  cairo_new_path(cr);
}

// The preserved path serves both the translucent fill and the glowing border, so the contents stay
// visible inside the frame. Clearing the path at the end keeps the outline out of whatever the
// caller draws next.
void highlight(cairo_t* cr, double x, double y, double w, double h, const Colour& c) {
  roundRectPath(cr, x, y, w, h, 14);
  setColour(cr, c.withAlpha(0.18));
  cairo_fill_preserve(cr);
  glowStroke(cr, c, 3, 12);
  cairo_new_path(cr);
}

void finger(cairo_t* cr, double x, double y) {
  softDisc(cr, x, y, 40, pal::gold.withAlpha(0.6));
  cairo_arc(cr, x, y, 16, 0, 2 * M_PI);
  setColour(cr, pal::white);
  // Keeps the circle for the gold ring. The stroke is 4 wide and centred on radius 16, so it
  // covers 14 to 18.
  cairo_fill_preserve(cr);
  setColour(cr, pal::gold);
  cairo_set_line_width(cr, 4);
  cairo_stroke(cr);
}

// Pages 1 to 3 have their own marks and any other number gets the strip along the top, which is
// how page 4 is drawn. The fractions are shared between parts, so moving the line at 0.66 of the
// height means moving the page 1 marks too.
void playPage(cairo_t* cr, int page, double x, double y, double w, double h) {
  const double lanes[] = {0.18, 0.38, 0.62, 0.82};
  for (double l : lanes) {
    cairo_rectangle(cr, x + w * l - 18, y + 40, 36, h * 0.62);
    setColour(cr, pal::cyan.withAlpha(0.12));
    cairo_fill(cr);
  }
  // A thin stream lane inside each pair, as the play draws them.
  for (double l : {0.28, 0.72}) {
    cairo_rectangle(cr, x + w * l - 7, y + 40, 14, h * 0.62);
    setColour(cr, pal::magenta.withAlpha(0.35));
    cairo_fill(cr);
    if (page == 2) {
      // The comparison counts as 0 or 1, so the note in the right stream lane sits 60 lower than
      // the left one, at y + 210 against y + 150.
      roundRectPath(cr, x + w * l - 14, y + 150 + (l > 0.5) * 60, 28, 10, 5);
      setColour(cr, pal::magenta);
      cairo_fill(cr);
    }
  }
  cairo_move_to(cr, x + 10, y + h * 0.66);
  cairo_line_to(cr, x + w - 10, y + h * 0.66);
  glowStroke(cr, pal::cyan, 2, 8);
  cairo_new_path(cr);
  for (int i = 0; i < 4; ++i) {
    // The notes step down by 55 from lane to lane. The last is at y + 245, still above the line,
    // which is at y + 343.2 for a height of 520.
    roundRectPath(cr, x + w * lanes[i] - 20, y + 80 + i * 55, 40, 14, 7);
    setColour(cr, pal::gradeBlue);
    cairo_fill(cr);
  }
  for (double s : {0.25, 0.75}) {
    roundRectPath(cr, x + w * s - 50, y + h * 0.84, 100, 34, 17);
    setColour(cr, pal::magenta.withAlpha(0.7));
    cairo_fill(cr);
  }
  switch (page) {
    case 1:
      highlight(cr, x + 8, y + h * 0.62, w - 16, 40, pal::gold);
      finger(cr, x + w * 0.38, y + h * 0.66);
      break;
    case 2:
      // With a height of 520 the frame runs from y + 416 to y + 476 and encloses the two wide
      // buttons, which run from about y + 437 to y + 471.
      highlight(cr, x + 8, y + h * 0.8, w - 16, 60, pal::magenta);
      finger(cr, x + w * 0.75, y + h * 0.86);
      break;
    case 3:
      highlight(cr, x + w * 0.42, y + 40, w * 0.16, h * 0.9, pal::gold);
      break;
    default:
      highlight(cr, x + 8, y + 8, w - 16, 50, pal::cyan);
      break;
  }
}

// The side cards deliberately reach past the rectangle: the left one spans -0.40w to 0.16w. They
// look cut off at the screen edge only because the caller has set a clip.
void cardsPage(cairo_t* cr, int page, double x, double y, double w, double h) {
  for (int i = 0; i < 3; ++i) {
    const double cx = x + w / 2 + (i - 1) * w * 0.62;
    roundRectPath(cr, cx - w * 0.28, y + 50, w * 0.56, h * 0.62, 16);
    setColour(cr, (i == 1 ? pal::magenta : pal::cyan).withAlpha(i == 1 ? 0.5 : 0.2));
    cairo_fill(cr);
  }
  for (int i = 0; i < 3; ++i) {
    cairo_arc(cr, x + w / 2 + (i - 1) * 40, y + h * 0.8, i == 1 ? 9 : 6, 0, 2 * M_PI);
    setColour(cr, pal::white);
    cairo_fill(cr);
  }
  if (page == 1) highlight(cr, x + w * 0.2, y + 44, w * 0.6, h * 0.64, pal::gold);
  if (page == 2) finger(cr, x + w * 0.7, y + h * 0.4);
  if (page == 3) highlight(cr, x + w * 0.3, y + h * 0.75, w * 0.4, 40, pal::gold);
  // Covers pages 4 and 5 of the five-page set, which differ only in what addHelp draws around
  // them. The strip lies across the lower part of the middle card.
  if (page >= 4) highlight(cr, x + w * 0.3, y + h * 0.58, w * 0.4, 40, pal::gold);
}

// The second row is the lit one, at y + 130 to y + 206, and the marks of pages 1 and 2 are placed
// on it by fixed offsets. Changing the row spacing of 90 means moving those marks as well.
void listPage(cairo_t* cr, int page, double x, double y, double w, double h) {
  for (int i = 0; i < 4; ++i) {
    roundRectPath(cr, x + 16, y + 40 + i * 90, w - 32, 76, 12);
    setColour(cr, (i == 1 ? pal::magenta : pal::cyan).withAlpha(i == 1 ? 0.45 : 0.18));
    cairo_fill(cr);
    roundRectPath(cr, x + 24, y + 48 + i * 90, 60, 60, 8);
    setColour(cr, pal::white.withAlpha(0.5));
    cairo_fill(cr);
  }
  for (int i = 0; i < 3; ++i) {
    // For a width of 280 each slot is 80 wide and the button takes 72 of it, leaving a gap of 8.
    roundRectPath(cr, x + 20 + i * (w - 40) / 3, y + h - 56, (w - 40) / 3 - 8, 40, 20);
    setColour(cr, pal::violet.mix(pal::white, 0.3));
    cairo_fill(cr);
  }
  if (page == 1) finger(cr, x + w / 2, y + 170);
  if (page == 2) highlight(cr, x + 90, y + 140, w - 110, 30, pal::gold);
  if (page == 3) highlight(cr, x + 14, y + h - 62, w - 28, 52, pal::gold);
}

void chaptersPage(cairo_t* cr, int page, double x, double y, double w, double h) {
  for (int i = 0; i < 4; ++i) {
    const double bx = x + 30 + (i % 2 ? -10 : 10), by = y + 50 + i * 110;
    roundRectPath(cr, bx, by, w - 60, 90, 20);
    setColour(cr, (i < 2 ? pal::magenta : hex(0x3a3f6a)).withAlpha(0.6));
    cairo_fill(cr);
    // as on the screen: Varenne orange, Ostrel blue, the locked chapters without a world
    if (i == 0) planet(cr, bx + w - 100, by + 45, 24, hex(0xffd27a), hex(0x7a2a12), 3, false, 200);
    if (i == 1) planet(cr, bx + w - 100, by + 45, 24, hex(0x4ab8ff), hex(0x061a5a), 2, false, 201);
    if (i >= 2) {
      roundRectPath(cr, bx + 30, by + 30, 30, 30, 6);
      setColour(cr, pal::white.withAlpha(0.7));
      cairo_fill(cr);
    }
  }
  if (page == 1) finger(cr, x + w / 2, y + 95);
  // Spans y + 264 to y + 474, around both locked rows, which start at y + 270 and end at y + 470.
  if (page == 2) highlight(cr, x + 14, y + 264, w - 28, 210, pal::gold);
  if (page == 3) {
    // This button is drawn on page 3 alone, before the frame that surrounds it with a margin of 10
    // at the sides and 6 above and below.
    roundRectPath(cr, x + w / 2 - 50, y + h - 50, 100, 36, 18);
    setColour(cr, pal::violet.mix(pal::white, 0.3));
    cairo_fill(cr);
    highlight(cr, x + w / 2 - 60, y + h - 56, 120, 48, pal::gold);
  }
}

void syncPage(cairo_t* cr, int page, double x, double y, double w, double h) {
  text(cr, Font::Number, 60, "+12", x + w / 2, y + 110, pal::white);
  for (int i = 0; i < 3; ++i)
    for (int s = 0; s < 2; ++s) {
      roundRectPath(cr, x + 30 + s * (w / 2), y + 170 + i * 60, w / 2 - 60, 44, 22);
      setColour(cr, (s ? pal::magenta : pal::cyan).withAlpha(0.45));
      cairo_fill(cr);
    }
  cairo_arc(cr, x + w / 2, y + h - 80, 50, 0, 2 * M_PI);
  // The circle is bright from page 3 on, when the finger points at it. Pages 3 and 4 therefore
  // have the same mock screen.
  setColour(cr, pal::gold.withAlpha(page >= 3 ? 0.8 : 0.3));
  cairo_fill(cr);
  if (page == 1) highlight(cr, x + 20, y + 160, w - 40, 190, pal::gold);
  if (page == 2) highlight(cr, x + w / 2 - 70, y + 60, 140, 100, pal::gold);
  if (page >= 3) finger(cr, x + w / 2 + 10, y + h - 70);
}

}  // namespace

void addHelp(Registry& r) {
  // The page count decides how many pictures are registered, and the name both builds the path and
  // selects the page function. A set whose name has no branch below falls through to listPage, as
  // musicSelect does.
  const struct {
    const char* name;
    int pages;
  } sets[] = {
      {"play", 4}, {"modeSelect", 5}, {"storyMode", 3}, {"musicSelect", 3}, {"syncSetting", 4}};
  for (const auto& s : sets) {
    const std::string name = s.name;
    const int pages = s.pages;
    for (int i = 1; i <= pages; ++i) {
      r["res/graphics/help/" + name + "_" + std::to_string(i) + ".png"] = [=](cairo_t* cr,
                                                                              const Entry& e) {
        panel(cr, 8, 8, e.width - 16, e.height - 16, 40, pal::cyan, 0.95);
        Rng rng(e.path);
        starField(cr, rng, 30, 30, e.width - 60, e.height - 60, 70, 1.6);
        const double mx = 260, my = 40, mw = 280, mh = 520;
        mockScreen(cr, mx, my, mw, mh);
        // The saved state brackets the clip. Without the restore, the number on the left and the
        // rocket and planet on the right would be clipped away, as they lie outside x 260 to 540.
        // The clip's radius of 26 matches the outline in mockScreen.
        cairo_save(cr);
        roundRectPath(cr, mx, my, mw, mh, 26);
        cairo_clip(cr);
        if (name == "play")
          playPage(cr, i, mx, my, mw, mh);
        else if (name == "modeSelect")
          cardsPage(cr, i, mx, my, mw, mh);
        else if (name == "syncSetting")
          syncPage(cr, i, mx, my, mw, mh);
        else if (name == "storyMode")
          chaptersPage(cr, i, mx, my, mw, mh);
        else
          listPage(cr, i, mx, my, mw, mh);
        cairo_restore(cr);
        cairo_arc(cr, 120, 110, 54, 0, 2 * M_PI);
        setColour(cr, pal::magenta);
        cairo_fill_preserve(cr);
        glowStroke(cr, pal::white, 3, 10);
        cairo_new_path(cr);
        text(cr, Font::Number, 52, std::to_string(i), 120, 114, pal::white);
        // Numbers only: the picture is the same in every language.
        text(cr, Font::Light, 24, "/ " + std::to_string(pages), 120, 196, pal::cyan);
        rocket(cr, 680, 470, 110, 30, hex(0xdfe6ff));
        planet(cr, 680, 140, 50, pal::gold, hex(0xb0522a), 3, true, 31 + i);
      };
    }
  }
}

}  // namespace artgen
