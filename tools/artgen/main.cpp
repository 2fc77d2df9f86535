// loom-artgen: draws the pictures of one group of assets/art/manifest.tsv into the resource
// directory, or lays every picture out on a contact sheet for review.
//
//   loom-artgen draw MANIFEST FONTDIR RESDIR GROUP STAMP
//   loom-artgen contact MANIFEST FONTDIR RESDIR OUT.png [GROUP]
//   loom-artgen faces FONTDIR RESDIR OUT.png
#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

#include "contact.h"
#include "drawers.h"
#include "manifest.h"
#include "paint.h"
#include "png_out.h"

namespace fs = std::filesystem;
using namespace artgen;

namespace {

// Draws the pictures of one group but checks the registry against the whole manifest, which is why
// each group's drawers are registered. Returns 0 on success and 1 after any counted failure.
int drawGroup(const std::vector<Entry>& entries, const std::string& resDir,
              const std::string& group, const std::string& stamp) {
  Registry reg;
  Extras extras;
  addCommon(reg);
  addLoading(reg);
  addPlay(reg);
  addTiko(reg);
  addHelp(reg);
  addScreens(reg);
  addStory(reg, extras);
  std::set<std::string> listed;
  int failures = 0;
  for (const Entry& e : entries) {
    // Recorded before the group filter. Otherwise the check after the loop would report the
    // drawers of all other groups as unlisted.
    listed.insert(e.path);
    if (e.group != group) continue;
    auto it = reg.find(e.path);
    if (it == reg.end()) {
      std::cerr << "no drawer for " << e.path << "\n";
      // Failures are counted and the loop goes on, so one run reports all the problems of the
      // group.
      ++failures;
      continue;
    }
    // A new ARGB32 surface starts fully transparent, so a drawer only paints what should be
    // visible.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, e.width, e.height);
    cairo_t* cr = cairo_create(s);
    it->second(cr, e);
    cairo_destroy(cr);
    const fs::path out = fs::path(resDir) / e.path;
    fs::create_directories(out.parent_path());
    if (!writePng(s, out.string())) {
      std::cerr << "cannot write " << out << "\n";
      ++failures;
    }
    cairo_surface_destroy(s);
  }
  // Catches the opposite mismatch, such as a path renamed in the manifest but not in its drawer.
  for (const auto& [path, fn] : reg)
    if (!listed.count(path)) {
      std::cerr << "drawer without a manifest row: " << path << "\n";
      ++failures;
    }
  // Runs even when some pictures failed, and writes into the same resource directory.
  if (auto x = extras.find(group); x != extras.end()) x->second(resDir);
  if (failures) return 1;
  // Written only after a run without failures, so a failed group does not refresh its stamp.
  std::ofstream(stamp) << group << "\n";
  return 0;
}

}  // namespace

// Exits with 0 on success, 1 when the work fails or throws, and 2 when the arguments fit no
// command. argc includes the program name, so draw with its five operands needs 7.
int main(int argc, char** argv) {
  try {
    if (argc == 7 && std::string(argv[1]) == "draw") {
      const auto entries = readManifest(argv[2]);
      initFonts(argv[3]);
      const int rc = drawGroup(entries, argv[4], argv[5], argv[6]);
      shutdownFonts();
      return rc;
    }
    if ((argc == 6 || argc == 7) && std::string(argv[1]) == "contact") {
      auto entries = readManifest(argv[2]);
      // Narrows the thumbnails only; the faces and mock screens do not depend on the entries and
      // are still drawn.
      if (argc == 7)  // one group only, for a closer look
        std::erase_if(entries, [&](const Entry& e) { return e.group != argv[6]; });
      initFonts(argv[3]);
      const int rc = writeContactSheet(entries, argv[4], argv[5]) ? 0 : 1;
      shutdownFonts();
      return rc;
    }
    // Takes no manifest, so the font and resource directories come one place earlier than in the
    // other commands.
    if (argc == 5 && std::string(argv[1]) == "faces") {
      initFonts(argv[2]);
      const int rc = writeFaceSheet(argv[3], argv[4]) ? 0 : 1;
      shutdownFonts();
      return rc;
    }
  } catch (const std::exception& ex) {
    std::cerr << "loom-artgen: " << ex.what() << "\n";
    return 1;
  }
  std::cerr << "usage: loom-artgen draw MANIFEST FONTDIR RESDIR GROUP STAMP\n"
               "       loom-artgen contact MANIFEST FONTDIR RESDIR OUT.png [GROUP]\n"
               "       loom-artgen faces FONTDIR RESDIR OUT.png\n";
  return 2;
}
