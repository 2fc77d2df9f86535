// The built pictures and fonts: every manifest picture exists at its size, sheets hold whole
// frame grids, the intro animations name pictures that exist, the build is repeatable, and every
// font opens and covers the scripts it is used for; the chapter planets keep their own colours.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/anim_data.h"

namespace fs = std::filesystem;

namespace {

// One manifest row. frames is 0 for a still picture; for a sheet it counts the cells in use, each
// frameWidth by frameHeight.
struct Picture {
  std::string path, group;
  int width = 0, height = 0, frameWidth = 0, frameHeight = 0, frames = 0;
};

// Columns are split at tabs: path, width, height, frame width, frame height, frame count, group. A
// file that does not open gives an empty list, so tests that loop over the result need their own
// check on its size.
std::vector<Picture> manifest() {
  std::ifstream in(std::string(LOOM_TEST_SOURCE_DIR) + "/assets/art/manifest.tsv");
  std::vector<Picture> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> c;
    std::stringstream ss(line);
    for (std::string col; std::getline(ss, col, '\t');) c.push_back(col);
    // A row with fewer than seven columns is dropped without a word. That includes one whose last
    // column is empty, because getline yields no column after a final tab.
    if (c.size() < 7) continue;
    // The group comes last in the row but second in the struct. std::stoi throws on a column that
    // does not start with a number.
    out.push_back({c[0], c[6], std::stoi(c[1]), std::stoi(c[2]), std::stoi(c[3]), std::stoi(c[4]),
                   std::stoi(c[5])});
  }
  return out;
}

struct PngSize {
  bool ok = false;
  int width = 0, height = 0;
};

// Reads only the first 24 bytes: the 8-byte signature, then the IHDR chunk with its type at offset
// 12, width at 16 and height at 20. A missing, short or foreign file comes back with ok false; the
// picture data itself is not decoded.
PngSize pngSize(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char h[24] = {};
  if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return {};
  static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
  if (!std::equal(sig, sig + 8, h) || std::string(reinterpret_cast<char*>(h + 12), 4) != "IHDR")
    return {};
  // PNG stores these numbers with the high byte first, so they are put together by hand: 00 00 02
  // D0 is 2 * 256 + 208 = 720.
  auto be = [&](int o) { return (h[o] << 24) | (h[o + 1] << 16) | (h[o + 2] << 8) | h[o + 3]; };
  return {true, be(16), be(20)};
}

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

const fs::path kRes = LOOM_TEST_RESOURCE_DIR;

}  // namespace

TEST(ArtContent, ManifestCoversTheNamesScreensAskFor) {
  std::set<std::string> paths;
  for (const auto& p : manifest()) EXPECT_TRUE(paths.insert(p.path).second) << "twice: " << p.path;
  // a sample from each screen; the full list is the manifest itself
  for (const char* name :
       {"res/graphics/loading/14.png", "res/graphics/common/popup_sepBar.png",
        "res/graphics/common/dataChecking.png", "res/graphics/playScene/mask2.png",
        "res/graphics/playScene/text_9.png", "res/graphics/help/modeSelect_5.png",
        "res/graphics/sync/button_m100.png", "res/graphics/mission/star_3_disabled.png",
        "res/graphics/storyMode/substroy.png", "res/datas/COMMON/unknown.png",
        "res/tiko/eye_06.png", "res/tiko/mayu_05.png", "res/tiko/dialogue_Head_jp.png",
        "res/graphics/musicSelect/level/10.png"})
    EXPECT_TRUE(paths.count(name)) << name;
}

TEST(ArtContent, EveryPictureIsBuiltAtItsSize) {
  const auto pictures = manifest();
  // Without a floor on the count, an unreadable manifest would pass with nothing compared.
  ASSERT_GT(pictures.size(), 200u);
  for (const auto& p : pictures) {
    const PngSize s = pngSize(kRes / p.path);
    ASSERT_TRUE(s.ok) << "missing or not a PNG: " << p.path;
    EXPECT_EQ(s.width, p.width) << p.path;
    EXPECT_EQ(s.height, p.height) << p.path;
  }
}

TEST(ArtContent, SheetsHoldWholeFrameGrids) {
  struct Want {
    const char* path;
    int fw, fh, frames;
  };
  const Want named[] = {{"res/graphics/common/connecting.png", 200, 200, 25},
                        {"res/graphics/common/TouchEffect.png", 200, 200, 25},
                        {"res/graphics/storyMode/item_fx.png", 274, 116, 16},
                        {"res/graphics/playScene/hit_blue.png", 200, 200, 16},
                        {"res/graphics/playScene/hit_red.png", 200, 200, 16},
                        {"res/graphics/musicSelect/panel_anim.png", 250, 250, 25}};
  const auto pictures = manifest();
  for (const auto& w : named) {
    auto it =
        std::find_if(pictures.begin(), pictures.end(), [&](auto& p) { return p.path == w.path; });
    ASSERT_NE(it, pictures.end()) << w.path;
    EXPECT_EQ(it->frameWidth, w.fw) << w.path;
    EXPECT_EQ(it->frameHeight, w.fh) << w.path;
    EXPECT_EQ(it->frames, w.frames) << w.path;
  }
  for (const auto& p : pictures) {
    if (p.frames == 0) continue;
    const PngSize s = pngSize(kRes / p.path);
    ASSERT_TRUE(s.ok) << p.path;
    ASSERT_GT(p.frameWidth, 0);
    ASSERT_GT(p.frameHeight, 0);
    EXPECT_EQ(s.width % p.frameWidth, 0) << p.path;
    EXPECT_EQ(s.height % p.frameHeight, 0) << p.path;
    const int cols = s.width / p.frameWidth, rows = s.height / p.frameHeight;
    // The grid must hold the frames with less than one row to spare. For 16 frames of 200 by 200,
    // an 800 by 800 sheet has 4 * 4 = 16 cells and passes; at 800 by 1000 it has 20, and the 4
    // left over are not fewer than the 4 columns.
    EXPECT_GE(cols * rows, p.frames) << p.path;
    EXPECT_LT(cols * rows - p.frames, cols) << "empty row in " << p.path;
  }
}

TEST(ArtContent, IntroAnimationsNameTheirLayerPictures) {
  for (const char* name : {"intro_varenne", "intro_ostrel"}) {
    const fs::path dir = kRes / "res/anims" / name;
    std::ifstream in(dir / "data.anim");
    ASSERT_TRUE(in) << name;
    std::string line;
    int layers = 0, keys = 0;
    bool sawLength = false;
    while (std::getline(in, line)) {
      // Offset 8 skips the 7 characters of the tag and one separator. atoi gives 0 for text that
      // is not a number, which counts as no length.
      if (line.rfind("#length", 0) == 0) sawLength = std::atoi(line.c_str() + 8) > 0;
      if (line.rfind("layerName = ", 0) == 0) {
        ++layers;
        EXPECT_TRUE(pngSize(dir / (line.substr(12) + ".png")).ok) << name << ": " << line;
      }
      if (line.rfind("layer = ", 0) == 0) ++keys;
    }
    EXPECT_TRUE(sawLength) << name;
    // The loop above has used up its stream, so the file is opened again and given whole to the
    // game's own parser, which must accept it too.
    const auto parsed = loom::anim::parse([&] {
      std::ifstream again(dir / "data.anim", std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(again), {});
    }());
    EXPECT_TRUE(parsed) << name << ": " << parsed.error;
    EXPECT_GE(layers, 3) << name;
    EXPECT_GE(keys, layers) << name;
  }
}

namespace {

// Mean colour of a picture's solid pixels, 0 to 1 per channel.
struct Mean {
  double r = 0, g = 0, b = 0;
};

// Adds up the pixels with an alpha of 250 or more, so that soft edges and clear surroundings do
// not pull the mean. A picture that does not load, or has no such pixel, gives 0 for each channel,
// and the palette test then fails on the difference.
Mean meanColour(const fs::path& file) {
  SDL_Surface* raw = IMG_Load(file.string().c_str());
  if (!raw) return {};
  // RGBA32 means bytes in the order r, g, b, a whatever the machine's byte order, which the
  // indexing by p[0] to p[3] relies on.
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  Mean m;
  double n = 0;
  for (int y = 0; y < s->h; ++y) {
    const auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
    for (int x = 0; x < s->w; ++x) {
      const uint8_t* p = row + x * 4;
      if (p[3] < 250) continue;
      m.r += p[0], m.g += p[1], m.b += p[2], ++n;
    }
  }
  SDL_FreeSurface(s);
  if (n > 0) m = {m.r / n / 255, m.g / n / 255, m.b / n / 255};
  return m;
}

}  // namespace

// The chapter buttons and intros show each world in its own colours: Varenne's orange glass
// desert, Ostrel's blue ocean.
TEST(ArtContent, EachChapterPlanetHasItsOwnPalette) {
  for (const char* dir : {"res/graphics/storyMode/planet_", "res/anims/intro_"}) {
    const bool button = std::string(dir).find("storyMode") != std::string::npos;
    const auto file = [&](const std::string& id) {
      return kRes / (dir + id + (button ? ".png" : "/planet.png"));
    };
    const Mean varenne = meanColour(file("varenne")), ostrel = meanColour(file("ostrel"));
    EXPECT_GT(varenne.r - varenne.b, 0.2) << dir << ": Varenne is not warm";
    EXPECT_GT(ostrel.b - ostrel.r, 0.2) << dir << ": Ostrel is not blue";
  }
}

// A picture's layout as coarse cells of brightness about its mean: what the eye takes in first.
// `part` of the height from the top is read (a jacket's lettered band is the same on every one).
std::vector<double> layoutOf(const fs::path& file, double part = 1.0) {
  SDL_Surface* raw = IMG_Load(file.string().c_str());
  if (!raw) return {};
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  constexpr int kCols = 18;
  // The rows follow from the columns so that cells come out about square: 720 by 1280 gives 18 *
  // 1280 / 720 = 32 rows of 40-pixel cells. A picture needs at least 18 pixels of width, or some
  // cells get no pixel and their mean is 0 / 0.
  const int h = int(s->h * part), rows = std::max(1, kCols * h / s->w);
  std::vector<double> cells(size_t(kCols * rows), 0.0), counts(cells.size(), 0.0);
  for (int y = 0; y < h; ++y) {
    const auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
    for (int x = 0; x < s->w; ++x) {
      const uint8_t* p = row + x * 4;
      // Scales the pixel to its cell in whole numbers. In the same example (719, 1279) goes to
      // column 17 of row 31, which is cell 31 * 18 + 17 = 575, the last of 576.
      const size_t c = size_t((y * rows / h) * kCols + x * kCols / s->w);
      cells[c] += (0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2]) * p[3] / 255.0;
      counts[c] += 1;
    }
  }
  SDL_FreeSurface(s);
  double mean = 0;
  // The division runs first, turning the sum into the cell's mean, and that mean is then added to
  // the total.
  for (size_t i = 0; i < cells.size(); ++i) mean += cells[i] /= counts[i];
  mean /= double(cells.size());
  // With the mean taken out, a picture and a uniformly brighter copy give the same cells.
  for (auto& c : cells) c -= mean;
  return cells;
}

// The cosine of the angle between two layouts: 1 for the same pattern, about 0 for unrelated ones,
// negative when light and dark change places. Contrast drops out: (1, -1) and (2, -2) give 4 /
// sqrt(2 * 8) = 1. If the sizes differ, only the leading cells that both have are compared.
double likeness(const std::vector<double>& a, const std::vector<double>& b) {
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    ab += a[i] * b[i], aa += a[i] * a[i], bb += b[i] * b[i];
  // A flat picture or one that failed to load has no layout to tell apart. It counts as fully
  // alike, so its pairs fail the test.
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 1.0;
}

// No two screens open on the same sky, no two story places share a layout, no two jackets one
// picture: every pair differs in where its light and dark lie.
TEST(ArtContent, BackgroundsAndJacketsEachHaveTheirOwnLayout) {
  const fs::path tracks = fs::path(LOOM_TEST_SERVER_ROOT) / "DataDownload" / "TrackData";
  std::vector<std::vector<fs::path>> families(3);
  for (const auto& p : manifest()) {
    const std::string name = fs::path(p.path).filename().string();
    const bool screen = p.path.rfind("res/graphics/", 0) == 0 &&
                        (name == "background.png" || name == "bg.png") &&
                        p.path.find("/option/") == std::string::npos &&  // window covers
                        p.path.find("/sync/") == std::string::npos;
    if (screen) families[0].push_back(kRes / p.path);
    if (p.path.rfind("res/story/bg/", 0) == 0) families[1].push_back(kRes / p.path);
  }
  // The jackets lie on the server root. If its track folder is not there, that family stays empty
  // and its loops compare nothing.
  if (fs::exists(tracks))
    for (const auto& d : fs::directory_iterator(tracks))
      if (fs::exists(d.path() / "jacket.jpg")) families[2].push_back(d.path() / "jacket.jpg");
  ASSERT_GE(families[0].size(), 10u);
  ASSERT_EQ(families[1].size(), 10u);
  const auto named = [](const fs::path& p) {
    return (p.parent_path().filename() / p.filename()).string();
  };
  for (const auto& family : families) {
    std::vector<std::vector<double>> layouts;
    const bool jackets = &family == &families[2];
    for (const auto& f : family) layouts.push_back(layoutOf(f, jackets ? 0.75 : 1.0));
    // j starts after i, so a picture is not held against itself and each pair is taken once: ten
    // places make 45 pairs.
    for (size_t i = 0; i < family.size(); ++i)
      for (size_t j = i + 1; j < family.size(); ++j)
        EXPECT_LT(likeness(layouts[i], layouts[j]), 0.75)
            << named(family[i]) << " and " << named(family[j]) << " look alike";
  }
}

// The dialogue window lies over tiko's legs and the scenery: none of it may show through where
// the text is written (the field starts at (60, 1035) on screen, 580 wide; the window is centred
// at (360, 1120)).
TEST(ArtContent, TheDialogueWindowIsOpaqueBehindItsText) {
  SDL_Surface* raw = IMG_Load((kRes / "res/tiko/dialogue.png").string().c_str());
  ASSERT_NE(raw, nullptr);
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  // Turns screen positions into positions in the picture by taking away the window's top left
  // corner. A width of 700 puts the left edge at 360 - 350 = 10, so the text starts at column 50.
  // The width must be at least 600, or the 580 columns leave the row.
  const int left = 60 - (360 - s->w / 2), top = 1035 - (1120 - s->h / 2);
  int seeThrough = 0;
  for (int y = top; y < s->h - 40; ++y)
    for (int x = left; x < left + 580; ++x)
      if (static_cast<const uint8_t*>(s->pixels)[y * s->pitch + x * 4 + 3] < 255) ++seeThrough;
  SDL_FreeSurface(s);
  EXPECT_EQ(seeThrough, 0);
}

TEST(ArtContent, DrawingAGroupTwiceGivesTheSameBytes) {
  const fs::path tool = fs::path(LOOM_TEST_BINARY_DIR) / "tools/artgen/loom-artgen";
  if (!fs::exists(tool)) GTEST_SKIP() << "generator not built";
  const fs::path out = fs::path(LOOM_TEST_BINARY_DIR) / "art-test-redraw";
  // Leftovers from an earlier run could pass for fresh output.
  fs::remove_all(out);
  const std::string src = LOOM_TEST_SOURCE_DIR;
  const std::string cmd = tool.string() + " draw " + src + "/assets/art/manifest.tsv " + src +
                          "/assets/fonts/fontsource " + out.string() + " common " +
                          (out / "stamp").string();
  fs::create_directories(out);
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  int compared = 0;
  for (const auto& p : manifest()) {
    if (p.group != "common") continue;
    EXPECT_EQ(readAll(out / p.path), readAll(kRes / p.path)) << p.path;
    ++compared;
  }
  // Fails if the group's name changes and the loop skips everything.
  EXPECT_GT(compared, 10);
  fs::remove_all(out);
}

namespace {

struct FontWant {
  const char* file;
  bool hangul, kana, kanji;
};

// googletest finds this by the argument's type and prints the file name for a parameter instead of
// its raw bytes. It must stay in the struct's namespace for that.
void PrintTo(const FontWant& w, std::ostream* os) {
  *os << w.file;
}

// The font library is started and shut down once for the whole suite, not around each font.
class FontFiles : public ::testing::TestWithParam<FontWant> {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(TTF_Init(), 0) << TTF_GetError(); }
  static void TearDownTestSuite() { TTF_Quit(); }
};

}  // namespace

TEST_P(FontFiles, OpensAndRendersItsScripts) {
  const FontWant w = GetParam();
  const fs::path file = kRes / "res/fonts" / w.file;
  TTF_Font* font = TTF_OpenFont(file.string().c_str(), 24);
  ASSERT_NE(font, nullptr) << w.file << ": " << TTF_GetError();
  EXPECT_TRUE(TTF_GlyphIsProvided32(font, 'A'));
  EXPECT_TRUE(TTF_GlyphIsProvided32(font, '7'));
  EXPECT_TRUE(TTF_GlyphIsProvided32(font, '%'));
  std::string sample = "Tenvra Loom 98.53 %";
  if (w.hangul) {
    for (uint32_t cp : {0xAC00u, 0xD55Cu, 0xAD6Du, 0xC5ECu, 0xD589u})  // 가 한 국 여 행
      EXPECT_TRUE(TTF_GlyphIsProvided32(font, cp)) << w.file << " U+" << std::hex << cp;
    sample += " 한국어로 여행합니다.";
  }
  if (w.kana) {
    for (uint32_t cp : {0x3042u, 0x3093u, 0x30C6u, 0x30A3u, 0x3002u})  // あ ん テ ィ 。
      EXPECT_TRUE(TTF_GlyphIsProvided32(font, cp)) << w.file << " U+" << std::hex << cp;
  }
  if (w.kanji) {
    for (uint32_t cp : {0x65C5u, 0x884Cu, 0x65E5u, 0x672Cu, 0x8A9Eu, 0x9054u})  // 旅 行 日 本 語 達
      EXPECT_TRUE(TTF_GlyphIsProvided32(font, cp)) << w.file << " U+" << std::hex << cp;
    sample += " 日本語で旅行します。";
  }
  SDL_Surface* s = TTF_RenderUTF8_Blended(font, sample.c_str(), SDL_Color{255, 255, 255, 255});
  ASSERT_NE(s, nullptr) << TTF_GetError();
  EXPECT_GT(s->w, 100);
  SDL_FreeSurface(s);
  TTF_CloseFont(font);
}

INSTANTIATE_TEST_SUITE_P(All, FontFiles,
                         ::testing::Values(FontWant{"NotoSansCJKkr-Bold.otf", true, true, true},
                                           FontWant{"NotoSansCJKkr-Black.otf", true, true, true},
                                           FontWant{"NotoSansCJKkr-Thin.otf", true, true, true},
                                           FontWant{"NotoSansCJKkr-Medium.otf", true, true, true},
                                           FontWant{"NotoSansCJKkr-Regular.otf", true, true, true},
                                           FontWant{"BlackHanSans-Regular.ttf", true, false, false},
                                           FontWant{"JosefinSans-Bold.ttf", false, false, false},
                                           FontWant{"JosefinSans-SemiBold.ttf", false, false,
                                                    false},
                                           FontWant{"Pheno-ExtraBold.otf", false, false, false},
                                           FontWant{"Pheno-light.otf", false, false, false},
                                           FontWant{"Pheno-bold.otf", false, false, false}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores:
                           // Pheno-bold.otf becomes Pheno_bold_otf. Two files whose names differ
                           // only in other signs would clash.
                           std::string n = info.param.file;
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });
