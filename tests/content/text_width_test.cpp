// Every shipped text measured with the shipped font against the room it is drawn in: a help page
// wraps to its plate and must fit between the separator and the button; titles and buttons stay
// on one line inside their plates.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/popup.h"
#include "build_settings.h"
#include "engine/io/files.h"
#include "engine/sdl/sdl_assets.h"
#include "engine/text_wrap.h"

namespace {

namespace fs = std::filesystem;

const fs::path kTexts = fs::path(LOOM_TEST_SOURCE_DIR) / "assets" / "text";
const fs::path kFonts = fs::path(LOOM_TEST_RESOURCE_DIR) / "res" / "fonts";
const char* const kLanguages[] = {"kr", "jp", "en"};

struct Row {
  std::string key;
  std::string text[3];  // kr, jp, en with their line breaks
};

std::vector<Row> table(const std::string& name) {
  std::vector<Row> rows;
  std::istringstream in(engine::files::readFile((kTexts / (name + ".tsv")).string()).value());
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cols;
    std::string col;
    std::istringstream cells(line);
    while (std::getline(cells, col, '\t')) cols.push_back(col);
    if (cols.size() < 4) continue;
    Row r{cols[0], {}};
    for (int l = 0; l < 3; ++l) {
      std::string t = cols[size_t(l) + 1];
      for (size_t p; (p = t.find("<n>")) != std::string::npos;) t.replace(p, 3, "\n");
      r.text[l] = t;
    }
    rows.push_back(r);
  }
  return rows;
}

class TextWidths : public ::testing::Test {
 protected:
  engine::SdlAssets assets;
  std::string font(const char* file) { return (kFonts / file).string(); }
  double width(const std::string& f, double size, const std::string& s) {
    return assets.textWidth(f, size, s);
  }
  std::vector<std::string> lines(const std::string& text, const std::string& f, double size,
                                 double room) {
    return engine::wrapLines(text, room, [&](const std::string& s) { return width(f, size, s); });
  }
  // A text broken to `room` whose lines all fit and whose block is no taller than `height`.
  void expectFits(const Row& r, int lan, const std::string& f, double size, double room,
                  double height) {
    auto ls = lines(r.text[lan], f, size, room);
    for (const auto& l : ls)
      EXPECT_LE(width(f, size, l), room) << r.key << " " << kLanguages[lan] << ": " << l;
    EXPECT_LE(ls.size() * assets.lineHeight(f, size), height)
        << r.key << " " << kLanguages[lan] << " takes " << ls.size() << " lines";
  }
  // A text kept on one line (each of its own lines) that fits `room`.
  void expectOneLine(const Row& r, int lan, const std::string& f, double size, double room) {
    std::istringstream in(r.text[lan]);
    for (std::string l; std::getline(in, l);)
      EXPECT_LE(width(f, size, l), room) << r.key << " " << kLanguages[lan] << ": " << l;
  }
};

TEST_F(TextWidths, HelpPagesFitTheTutorialPlate) {
  const std::string regular = font("NotoSansCJKkr-Regular.otf");
  ASSERT_GT(width(regular, 20, "W"), 0) << "the shipped font did not open";
  auto rows = table("help");
  ASSERT_FALSE(rows.empty());
  for (const Row& r : rows)
    for (int lan = 0; lan < 3; ++lan)
      expectFits(r, lan, regular, loom::popup::kHelpTextSize, loom::popup::kHelpTextWidth,
                 loom::popup::kHelpTextHeight);
}

TEST_F(TextWidths, PopupTextsFitTheirPlatesAndButtons) {
  const std::string bold = font("NotoSansCJKkr-Bold.otf"), black = font("NotoSansCJKkr-Black.otf"),
                    medium = font("NotoSansCJKkr-Medium.otf"),
                    regular = font("NotoSansCJKkr-Regular.otf");
  const double plate = loom::popup::kMessageTextWidth, button = 280 - 40;
  int checked = 0;
  for (const Row& r : table("system")) {
    for (int lan = 0; lan < 3; ++lan) {
      if (r.key == "popup_defaultYes" || r.key == "popup_defaultNo") {
        expectOneLine(r, lan, r.key == "popup_defaultYes" ? black : bold, 20, button);
      } else if (r.key == "popup_resourceDownload_title") {  // question head
        expectOneLine(r, lan, bold, 22, plate);
      } else if (r.key == "popup_resourceDownload_detail") {  // question body, 4 lines of room
        expectFits(r, lan, medium, 17, plate, 4 * assets.lineHeight(medium, 17));
      } else if (r.key == "system_versionCheck_title") {  // message head
        expectOneLine(r, lan, bold, 30, plate);
      } else if (r.key == "system_versionCheck_detail") {  // message body (the screen adds a line)
        expectFits(r, lan, regular, 25, plate, 3 * assets.lineHeight(regular, 25));
      } else {
        continue;
      }
      ++checked;
    }
  }
  EXPECT_EQ(checked, 6 * 3);
}

TEST_F(TextWidths, ATooLongTextIsCaught) {
  // The measuring itself: a line wider than the plate is reported, not wrapped away.
  const std::string regular = font("NotoSansCJKkr-Regular.otf");
  Row r{"probe", {std::string(40, 'W'), "", ""}};
  EXPECT_GT(width(regular, 20, r.text[0]), loom::popup::kHelpTextWidth);
  auto ls = lines(r.text[0], regular, 20, loom::popup::kHelpTextWidth);
  ASSERT_EQ(ls.size(), 1u);  // one word cannot be broken at a space
}

}  // namespace
