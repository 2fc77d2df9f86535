#include "contact.h"

#include <cairo.h>

#include <algorithm>
#include <iostream>

#include "paint.h"
#include "png_out.h"

namespace artgen {

namespace {

constexpr int kCols = 8, kCell = 240, kThumb = 200, kLabel = 40;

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

// The dialogue character as the renderer puts it together: body at scale 1, parts at half scale.
void tikoPreview(cairo_t* cr, const std::string& resDir, double x, double y, double scale,
                 const char* eye, const char* mouth, const char* mayu, int eyeDy, int mouthDy,
                 int mayuDy, int eyeDx, int mayuDx) {
  cairo_surface_t* body =
      cairo_image_surface_create_from_png((resDir + "/res/tiko/body.png").c_str());
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, body, -450, -920);
  cairo_paint(cr);
  auto part = [&](const std::string& name, double dx, double dy) {
    cairo_surface_t* s =
        cairo_image_surface_create_from_png((resDir + "/res/tiko/" + name).c_str());
    cairo_save(cr);
    cairo_translate(cr, dx, dy);
    cairo_scale(cr, 0.5, 0.5);
    cairo_set_source_surface(cr, s, -cairo_image_surface_get_width(s) / 2.0,
                             -cairo_image_surface_get_height(s) / 2.0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(s);
  };
  part(std::string("eye_") + eye + ".png", eyeDx, eyeDy);
  part(std::string("mouth_") + mouth + ".png", -5, mouthDy);
  part(std::string("mayu_") + mayu + ".png", mayuDx, mayuDy);
  cairo_restore(cr);
  cairo_surface_destroy(body);
}

}  // namespace

bool writeContactSheet(const std::vector<Entry>& entries, const std::string& resDir,
                       const std::string& out) {
  const int n = static_cast<int>(entries.size());
  const int faces = 9;
  const int faceRowH = 520;
  const int rows = (n + kCols - 1) / kCols;
  const int width = kCols * kCell, height = rows * (kCell + kLabel) + faceRowH + 40;
  cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(sheet);
  cairo_set_source_rgb(cr, 0.12, 0.12, 0.16);
  cairo_paint(cr);
  bool ok = true;
  for (int i = 0; i < n; ++i) {
    const Entry& e = entries[i];
    const double cx = (i % kCols) * kCell + kCell / 2.0;
    const double top = (i / kCols) * (kCell + kLabel) + 10;
    cairo_surface_t* img = cairo_image_surface_create_from_png((resDir + "/" + e.path).c_str());
    const bool loaded = cairo_surface_status(img) == CAIRO_STATUS_SUCCESS;
    if (loaded) {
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
    std::string name = e.path.substr(e.path.find('/', 4) + 1);
    if (name.size() > 30) name = "…" + name.substr(name.size() - 29);
    text(cr, Font::Light, 13, name, cx, top + kThumb + 12, loaded ? pal::white : pal::gradeRed);
    text(cr, Font::Light, 12, std::to_string(e.width) + "×" + std::to_string(e.height), cx,
         top + kThumb + 28, pal::cyan);
  }
  // every expression of the guide, assembled
  const struct {
    const char *name, *mayu, *eye, *mouth;
  } list[faces] = {
      {"default", "01", "01", "01"}, {"eyeroll", "03", "05", "03"}, {"unsatisfy", "05", "02", "05"},
      {"happy", "01", "03", "01"},   {"smile", "01", "03", "02"},   {"angry", "03", "02", "05"},
      {"suprise", "01", "06", "04"}, {"noemo", "02", "01", "02"},   {"doya", "04", "02", "02"}};
  const int eyeY[] = {0, -630, -630, -620, -620, -620, -625},
            eyeX[] = {0, -12, -12, -9, -12, -12, -12};
  const int mouthY[] = {0, -548, -551, -548, -548, -548},
            mayuY[] = {0, -705, -685, -678, -689, -685};
  const int mayuX[] = {0, -14, -14, -12, -14, -12};
  const double y0 = rows * (kCell + kLabel) + 20;
  for (int f = 0; f < faces; ++f) {
    const int ei = std::stoi(list[f].eye), mi = std::stoi(list[f].mouth),
              bi = std::stoi(list[f].mayu);
    const double x = 110 + f * 205;
    cairo_save(cr);
    cairo_rectangle(cr, x - 100, y0, 200, faceRowH - 40);
    cairo_clip(cr);
    tikoPreview(cr, resDir, x + 4, y0 + 620 * 0.3 + 130, 0.3, list[f].eye, list[f].mouth,
                list[f].mayu, eyeY[ei], mouthY[mi], mayuY[bi], eyeX[ei], mayuX[bi]);
    cairo_restore(cr);
    text(cr, Font::Light, 16, list[f].name, x, y0 + faceRowH - 20, pal::white);
  }
  cairo_destroy(cr);
  const bool written = writePng(sheet, out);
  cairo_surface_destroy(sheet);
  return ok && written;
}

}  // namespace artgen
