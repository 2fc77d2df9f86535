/*
 * Draws simple pictures and writes enciphered text tables into one temporary directory, so popups
 * can load assets the way the app does. A test points its engine at popupResourceDir and then
 * calls ensurePopupAssets, which fills the directory on the first call and returns at once on
 * later ones.
 */
#include "app/shell_fixture.h"

#include <filesystem>
#include <vector>

#include "app/game_context.h"
#include "app/help_table.h"
#include "build_settings.h"
#include "engine/assets.h"
#include "engine/io/cipher.h"
#include "engine/io/files.h"
#include "support/headless.h"

namespace shelltest {

bool writePng(const std::string& path, int w, int h, uint32_t argb, bool framed) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::vector<uint32_t> px(static_cast<size_t>(w) * h, argb);
  // Keeps the alpha, halves each colour channel and sets its top bit, which brightens it:
  // 0xff2a7fd4 becomes 0xff95bfea. The mask clears each channel's low bit first so that the shift
  // can't carry it into the next channel.
  const uint32_t frame = (argb & 0xff000000u) | ((argb & 0x00fefefeu) >> 1) | 0x00808080u;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (framed && (x < 3 || y < 3 || x >= w - 3 || y >= h - 3))
        px[static_cast<size_t>(y) * w + x] = frame;
  auto bmp = engine::assets().fromPixels(w, h, px.data());
  return bmp && engine::assets().savePng(*bmp, path);
}

bool writeTextAsset(const std::string& resourceDir, const std::string& name,
                    const std::string& tsv) {
  const std::string dir = resourceDir + "/textAsset";
  std::filesystem::create_directories(dir);
  // The cipher works from file to file, so the plain text is first written beside the folder and
  // is removed whether or not the enciphering succeeded.
  const std::string plain = resourceDir + "/" + name + ".plain";
  if (!engine::files::writeFile(plain, tsv)) return false;
  bool ok =
      engine::cipher::encryptFile(plain, dir + "/" + name, build_settings::kResourcePassphrase);
  std::filesystem::remove(plain);
  return ok;
}

void writePopupAssets(const std::string& res) {
  const std::string common = res + "/res/graphics/common/";
  // Both backgrounds are drawn stretched over the screen.
  writePng(common + "popup_bg.png", 72, 128, 0xb0000000u, false);
  writePng(common + "popup_common.png", 72, 128, 0xd0101828u, false);
  writePng(common + "TouchEffect.png", 1000, 1000, 0x80ffffffu);
  writePng(common + "button_yes.png", 220, 64, 0xff2a7fd4u);
  writePng(common + "button_no.png", 220, 64, 0xff6a6a78u);
  writePng(common + "popup_sepBar.png", 200, 4, 0xffc0c8d8u);
  writePng(common + "popup_slide.png", 420, 100, 0xe0203040u);
  std::string help;
  for (const auto& t : loom::help::kTutorials) {
    for (int i = 1; i <= t.pages; ++i) {
      const std::string key = std::string(t.name) + "_" + std::to_string(i);
      // The colour shifts with the page number, so pages can be told apart in a picture: page 1 is
      // 0xff405860.
      writePng(res + "/res/graphics/help/" + key + ".png", 300, 260, 0xff304860u + 0x101000u * i);
      // A row is the key followed by the kr, jp and en texts, separated by tabs.
      help += key + "\tkr " + key + "\tjp " + key + "\ten " + key + "\t\n";
    }
  }
  writeTextAsset(res, "help", help);
  writeTextAsset(res, "system",
                 "popup_defaultYes\t확인\tOK\tOK\t\npopup_defaultNo\t취소\tキャンセル\tCancel\t\n");
}

const std::string& popupResourceDir() {
  // Made on the first call and kept until the program ends, so all tests share one path.
  static loomtest::TempDir dir("shell-res");
  return dir.path();
}

void ensurePopupAssets() {
  static bool written = false;
  if (written) return;
  writePopupAssets(popupResourceDir());
  written = true;
}

// Changes the paths in the shared game context, so it belongs after the context's reset and before
// any text is created.
void useSystemFonts() {
  const std::string dir = "/usr/share/fonts/opentype/noto/";
  loom::Fonts& f = loom::gameContext().fonts;
  f.notosans_bold = dir + "NotoSansCJK-Bold.ttc";
  f.notosans_black = dir + "NotoSansCJK-Black.ttc";
  f.notosans_medium = dir + "NotoSansCJK-Medium.ttc";
  f.notosans_regular = dir + "NotoSansCJK-Regular.ttc";
  f.notosans_thin = dir + "NotoSansCJK-Thin.ttc";
}

}  // namespace shelltest
