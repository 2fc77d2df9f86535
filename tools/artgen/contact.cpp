/*
 * Builds two review sheets by drawing with cairo into one in-memory image and handing it to
 * writePng at the end. The contact sheet stacks a grid of thumbnails, a row of assembled faces and
 * four half-size mock screens, and the vertical offsets of each band follow from the number of
 * grid rows. The face sheet shows the same faces larger in a grid of cells. Both go through
 * tikoPreview, which reads one shared table of part codes and offsets. Labels go through text(),
 * so initFonts must have run before either sheet is started.
 */
#include "contact.h"

#include <cairo.h>

#include <algorithm>
#include <iostream>

#include "paint.h"
#include "png_out.h"

namespace artgen {

namespace {

// A grid row takes kCell + kLabel = 280 pixels: the thumbnail box fills 200 from an offset of 10,
// and the two caption lines are centred 12 and 28 below it.
constexpr int kCols = 8, kCell = 240, kThumb = 200, kLabel = 40;

// Squares are 20 pixels, and the last column and row are cut to fit so the board ends exactly at w
// by h. A width of 50 gives squares of 20, 20 and 10.
void checker(cairo_t* cr, double x, double y, double w, double h) {
  for (int j = 0; j * 20 < h; ++j)
    for (int i = 0; i * 20 < w; ++i) {
      cairo_rectangle(cr, x + i * 20, y + j * 20, std::min(20.0, w - i * 20),
                      std::min(20.0, h - j * 20));
      const bool dark = (i + j) % 2;
      cairo_set_source_rgb(cr, dark ? 0.32 : 0.40, dark ? 0.32 : 0.40, dark ? 0.36 : 0.44);
      cairo_fill(cr);
    }
}

// The guide's expressions and where the renderer puts each part code, relative to the body's
// centre, before the half scale of the parts.
struct Face {
  const char *name, *mayu, *eye, *mouth;
};
// The codes serve both as file name suffixes and as indices into the offset tables below, so a new
// code needs a new table entry. screenPreviews picks its face by position (index 4), so reordering
// the rows changes that screen.
constexpr Face kFaces[] = {
    {"default", "01", "01", "01"}, {"eyeroll", "03", "05", "03"}, {"unsatisfy", "05", "02", "05"},
    {"happy", "01", "03", "01"},   {"smile", "01", "03", "02"},   {"angry", "03", "02", "05"},
    {"suprise", "01", "06", "04"}, {"noemo", "02", "01", "02"},   {"doya", "04", "02", "02"}};
// Codes start at 01, so slot 0 in each of these tables is only a filler that lets the code be the
// index.
constexpr int kEyeX[] = {0, -12, -12, -9, -12, -12, -12},
              kEyeY[] = {0, -630, -630, -620, -620, -620, -625};
constexpr int kMouthY[] = {0, -548, -551, -548, -548, -548};
constexpr int kMayuX[] = {0, -14, -14, -12, -14, -12}, kMayuY[] = {0, -705, -685, -678, -689, -685};

// The dialogue character as the renderer puts it together: body at scale 1, parts at half scale.
void tikoPreview(cairo_t* cr, const std::string& resDir, double x, double y, double scale,
                 const Face& f) {
  // The text keeps its leading zero for the file name, while stoi turns "05" into index 5.
  const int ei = std::stoi(f.eye), mi = std::stoi(f.mouth), bi = std::stoi(f.mayu);
  cairo_surface_t* body =
      cairo_image_surface_create_from_png((resDir + "/res/tiko/body.png").c_str());
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, scale, scale);
  // Puts pixel (450, 1040) of the body picture on the origin, the point from which the part
  // offsets are measured.
  cairo_set_source_surface(cr, body, -450, -1040);
  cairo_paint(cr);
  // Translating before scaling keeps dx and dy in body units, so the half scale shrinks the part
  // and not its distance from the origin.
  auto part = [&](const std::string& name, double dx, double dy) {
    cairo_surface_t* s =
        cairo_image_surface_create_from_png((resDir + "/res/tiko/" + name).c_str());
    cairo_save(cr);
    cairo_translate(cr, dx, dy);
    cairo_scale(cr, 0.5, 0.5);
    // Centres the part on its offset, so the tables hold part centres and pictures of different
    // sizes can share them.
    cairo_set_source_surface(cr, s, -cairo_image_surface_get_width(s) / 2.0,
                             -cairo_image_surface_get_height(s) / 2.0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(s);
  };
  // Later parts paint over earlier ones, so brows end up above eyes and mouth. The mouth has one
  // fixed x and varies only in height.
  part(std::string("eye_") + f.eye + ".png", kEyeX[ei], kEyeY[ei]);
  part(std::string("mouth_") + f.mouth + ".png", -5, kMouthY[mi]);
  part(std::string("mayu_") + f.mayu + ".png", kMayuX[bi], kMayuY[bi]);
  cairo_restore(cr);
  cairo_surface_destroy(body);
}

// Draws a built picture centred on (x, y) of a 720 x 1280 screen.
void place(cairo_t* cr, const std::string& resDir, const std::string& path, double x, double y,
           double sx = 1, double sy = 1, double alpha = 1) {
  cairo_surface_t* s = cairo_image_surface_create_from_png((resDir + "/" + path).c_str());
  // A picture that failed to load is skipped, because using an error surface as the source would
  // put the whole context into an error state and stop the drawing that follows.
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, sx, sy);
    cairo_set_source_surface(cr, s, -cairo_image_surface_get_width(s) / 2.0,
                             -cairo_image_surface_get_height(s) / 2.0);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
  }
  cairo_surface_destroy(s);
}

// Three screens put together from the pictures at the places the game uses, to judge sizes.
void screenPreviews(cairo_t* cr, const std::string& res, double x0, double y0) {
  const std::string P = "res/graphics/playScene/";
  cairo_save(cr);
  cairo_translate(cr, x0, y0);
  // Half scale turns 720 x 1280 into 360 x 640, so the 380 pixel step between screens leaves a gap
  // of 20. The clip after it cuts off pictures that hang over the screen's edge.
  cairo_scale(cr, 0.5, 0.5);
  cairo_rectangle(cr, 0, 0, 720, 1280);
  cairo_clip(cr);
  place(cr, res, P + "background.png", 360, 640);
  // Each stream lane sits midway between two main lanes: (130 + 270) / 2 = 200 and (450 + 590) / 2
  // = 520.
  const double main[] = {130, 270, 450, 590}, stream[] = {200, 520};
  for (double x : main) place(cr, res, P + "lane.png", x, 840 - 450);
  for (double x : stream) place(cr, res, P + "lane_stream.png", x, 840 - 450);
  place(cr, res, P + "judgeline.png", 360, 840);
  place(cr, res, P + "keybeam.png", 270, 840 - 260);
  for (int i = 0; i < 4; ++i) place(cr, res, P + "note.png", main[i], 300 + i * 110);
  place(cr, res, P + "streamNote.png", 520, 620);
  // The long body is centred at 620 and is drawn first, so the notes 80 above and 80 below it
  // cover its ends.
  place(cr, res, P + "long.png", 590, 620, 1, 0.8);
  place(cr, res, P + "note.png", 590, 540);
  place(cr, res, P + "note.png", 590, 700);
  for (double x : main) place(cr, res, P + "button_lane.png", x, 960);
  place(cr, res, P + "button_lane_pressed.png", 270, 960);
  place(cr, res, P + "button_stream.png", 180, 1160);
  place(cr, res, P + "button_stream.png", 540, 1160);
  place(cr, res, P + "judge_BLUE.png", 360, 440);
  place(cr, res, P + "text_combo.png", 360, 560);
  // The two digits sit 41 either side of 360, which centres the number under the combo caption.
  place(cr, res, P + "text_4.png", 319, 640);
  place(cr, res, P + "text_2.png", 401, 640);
  place(cr, res, P + "upperdim.png", 360, 50);
  place(cr, res, P + "back.png", 60, 50);
  place(cr, res, P + "gauge_bg.png", 360, 100);
  // place() scales about the centre, so a shortened bar must also move left to keep its left end.
  // On a bar 500 wide, 0.64 removes 180, 90 from each end, which the shift of 90 makes up for.
  place(cr, res, P + "gauge_fill.png", 360 - 90, 100, 0.64, 1);
  text(cr, Font::CjkBold, 30, "startingpoint", 360, 35, pal::white);
  cairo_restore(cr);

  cairo_save(cr);
  cairo_translate(cr, x0 + 380, y0);
  cairo_scale(cr, 0.5, 0.5);
  cairo_rectangle(cr, 0, 0, 720, 1280);
  cairo_clip(cr);
  cairo_save(cr);  // the dialogue's scene group: down 200, scale 0.8; background up 220, 1.3
  cairo_translate(cr, 360, 840);
  cairo_scale(cr, 0.8, 0.8);
  cairo_save(cr);
  cairo_translate(cr, 0, -220);
  cairo_scale(cr, 1.3, 1.3);
  // The nested transforms multiply out: the centre lands at 840 - 220 x 0.8 = 664 and the picture
  // is drawn at 0.8 x 1.3 = 1.04.
  place(cr, res, "res/story/bg/spaceship.png", 0, 0);
  cairo_restore(cr);
  cairo_restore(cr);
  // The dimming goes on after the background and before the character, so the character and the
  // dialogue box keep full brightness.
  cairo_rectangle(cr, 0, 0, 720, 1280);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
  cairo_fill(cr);
  // Repeats the scene group's origin and 0.8 scale by hand, since that group's transform has
  // already been restored. Change both together.
  tikoPreview(cr, res, 360, 840, 0.8, kFaces[4]);
  place(cr, res, "res/tiko/dialogue.png", 360, 1120);
  place(cr, res, "res/tiko/dialogue_Head_en.png", 150, 975);
  place(cr, res, "res/tiko/skip.png", 605, 930);
  text(cr, Font::CjkBold, 20, "어서 와! 별들 사이를 함께 여행하자.", 300, 1050, pal::white);
  cairo_restore(cr);

  cairo_save(cr);
  cairo_translate(cr, x0 + 760, y0);
  cairo_scale(cr, 0.5, 0.5);
  cairo_rectangle(cr, 0, 0, 720, 1280);
  cairo_clip(cr);
  place(cr, res, "res/graphics/modeSelect/background.png", 360, 640);
  place(cr, res, "res/graphics/common/popup_bg.png", 360, 640);
  text(cr, Font::CjkBold, 22, "CAUTION", 360, 555, pal::white);
  text(cr, Font::CjkBold, 17, "트랙을 내려받을까요?", 360, 687, pal::white);
  place(cr, res, "res/graphics/common/button_yes.png", 200, 835);
  place(cr, res, "res/graphics/common/button_no.png", 520, 835);
  text(cr, Font::CjkBold, 20, "예", 200, 835, pal::white);
  text(cr, Font::CjkBold, 20, "아니요", 520, 835, pal::white);
  place(cr, res, "res/graphics/common/popup_slide.png", 250, 50);
  cairo_restore(cr);

  cairo_save(cr);
  cairo_translate(cr, x0 + 1140, y0);
  cairo_scale(cr, 0.5, 0.5);
  cairo_rectangle(cr, 0, 0, 720, 1280);
  cairo_clip(cr);
  const std::string L = "res/graphics/loading/";
  place(cr, res, L + "background.png", 360, 640);
  const double spots[][2] = {{560, 330}, {150, 560}, {620, 620},  {250, 300}, {480, 180},
                             {200, 800}, {420, 470}, {520, 760},  {90, 240},  {360, 560},
                             {600, 880}, {110, 980}, {640, 1060}, {360, 640}};
  // The bound must match the number of spots. Pictures are numbered from 1, so spots[0] belongs to
  // 1.png.
  for (int i = 0; i < 14; ++i)
    place(cr, res, L + std::to_string(i + 1) + ".png", spots[i][0], spots[i][1]);
  place(cr, res, L + "tip.png", 360, 980);
  text(cr, Font::CjkBold, 18, "LOADING", 360, 1015, pal::white);
  place(cr, res, L + "underdim.png", 360, 1110, 1, 1, 0.9);
  // The negative y scale flips the lower shade upside down for use at the top.
  place(cr, res, L + "underdim.png", 360, 170, 1, -1);
  // Shows a half-way state, with the first two markers lit and the last two unlit.
  for (int i = 0; i < 4; ++i)
    place(cr, res, L + (i < 2 ? "loading_1.png" : "loading_0.png"), 254 + i * 70, 1150);
  cairo_restore(cr);
}

}  // namespace

// A missing entry does not stop the sheet: it is reported, its caption turns red and the result
// becomes false. Only pictures in entries are checked this way, not those used by the previews.
bool writeContactSheet(const std::vector<Entry>& entries, const std::string& resDir,
                       const std::string& out) {
  const int n = static_cast<int>(entries.size());
  const int faces = std::size(kFaces);
  const int faceRowH = 520;
  // Rounds up, so 17 entries take 3 rows and no entries take none.
  const int rows = (n + kCols - 1) / kCols;
  const int previewH = 660;
  // Must cover what is drawn below: the faces start at rows x 280 + 20, the previews 520 further
  // down, and those are 640 tall, which leaves 40 free at the bottom.
  const int width = kCols * kCell, height = rows * (kCell + kLabel) + faceRowH + previewH + 40;
  cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(sheet);
  cairo_set_source_rgb(cr, 0.12, 0.12, 0.16);
  cairo_paint(cr);
  bool ok = true;
  for (int i = 0; i < n; ++i) {
    const Entry& e = entries[i];
    // For i = 9 this is column 1 and row 1, so cx = 360 and top = 290.
    const double cx = (i % kCols) * kCell + kCell / 2.0;
    const double top = (i / kCols) * (kCell + kLabel) + 10;
    cairo_surface_t* img = cairo_image_surface_create_from_png((resDir + "/" + e.path).c_str());
    const bool loaded = cairo_surface_status(img) == CAIRO_STATUS_SUCCESS;
    if (loaded) {
      // Shrinks to fit but does not enlarge: 400 x 100 gets 0.5 and 60 x 60 stays at 1. The size
      // comes from the manifest, so a PNG of another size will not match the checkerboard behind
      // it.
      const double s = std::min(1.0, std::min(double(kThumb) / e.width, double(kThumb) / e.height));
      const double w = e.width * s, h = e.height * s;
      checker(cr, cx - w / 2, top + (kThumb - h) / 2, w, h);
      cairo_save(cr);
      cairo_translate(cr, cx - w / 2, top + (kThumb - h) / 2);
      cairo_scale(cr, s, s);
      cairo_set_source_surface(cr, img, 0, 0);
      cairo_paint(cr);
      cairo_restore(cr);
    } else {
      std::cerr << "missing " << e.path << "\n";
      ok = false;
    }
    cairo_surface_destroy(img);
    // Searching from index 4 steps past "res/", so "res/graphics/common/mask.png" becomes
    // "common/mask.png". Without a further slash, npos + 1 wraps to 0 and the whole path is kept.
    std::string name = e.path.substr(e.path.find('/', 4) + 1);
    if (name.size() > 30) name = "…" + name.substr(name.size() - 29);
    text(cr, Font::Light, 13, name, cx, top + kThumb + 12, loaded ? pal::white : pal::gradeRed);
    text(cr, Font::Light, 12, std::to_string(e.width) + "×" + std::to_string(e.height), cx,
         top + kThumb + 28, pal::cyan);
  }
  // every expression of the guide, assembled
  const double y0 = rows * (kCell + kLabel) + 20;
  for (int f = 0; f < faces; ++f) {
    const double x = 110 + f * 205;
    cairo_save(cr);
    // Faces are 205 apart and clipped to 200, so a body cannot run into its neighbour or down over
    // the name.
    cairo_rectangle(cr, x - 100, y0, 200, faceRowH - 40);
    cairo_clip(cr);
    // The eyes lie about 620 above the body's origin, so this brings them to about 130 below the
    // top of the band. The extra 4 offsets their x of about -12 at scale 0.3.
    tikoPreview(cr, resDir, x + 4, y0 + 620 * 0.3 + 130, 0.3, kFaces[f]);
    cairo_restore(cr);
    text(cr, Font::Light, 16, kFaces[f].name, x, y0 + faceRowH - 20, pal::white);
  }
  screenPreviews(cr, resDir, 20, y0 + faceRowH);
  cairo_destroy(cr);
  // Written before ok is looked at, so a sheet with missing pictures is still saved for viewing.
  const bool written = writePng(sheet, out);
  cairo_surface_destroy(sheet);
  return ok && written;
}

// The result reflects only whether the PNG was written.
bool writeFaceSheet(const std::string& resDir, const std::string& out) {
  // Each face at the size the dialogue shows it (the scene group's 0.8), cropped to the helmet,
  // on the dialogue's dimmed backdrop colour.
  constexpr double kScale = 0.8;
  constexpr int kW = 440, kH = 440, kName = 44, kCols3 = 3;
  const int n = std::size(kFaces), rows = (n + kCols3 - 1) / kCols3;
  cairo_surface_t* sheet =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kCols3 * kW, rows * (kH + kName));
  cairo_t* cr = cairo_create(sheet);
  cairo_set_source_rgb(cr, 0.08, 0.07, 0.16);
  cairo_paint(cr);
  for (int f = 0; f < n; ++f) {
    // Face 5 falls in column 2, row 1, so its cell starts at (880, 484).
    const double x0 = (f % kCols3) * kW, y0 = (f / kCols3) * (kH + kName);
    cairo_save(cr);
    // The 4 pixel inset leaves 8 between neighbouring cells, and the clip keeps the rest of the
    // body off the names and other cells.
    cairo_rectangle(cr, x0 + 4, y0 + 4, kW - 8, kH - 8);
    cairo_clip(cr);
    // the helmet's centre, (-10, -615) from the body's, in the middle of the cell
    tikoPreview(cr, resDir, x0 + kW / 2.0 + 10 * kScale, y0 + kH / 2.0 + 615 * kScale + 20, kScale,
                kFaces[f]);
    cairo_restore(cr);
    text(cr, Font::Display, 26, kFaces[f].name, x0 + kW / 2.0, y0 + kH + kName / 2.0 - 6,
         pal::white);
  }
  cairo_destroy(cr);
  const bool written = writePng(sheet, out);
  cairo_surface_destroy(sheet);
  return written;
}

}  // namespace artgen
