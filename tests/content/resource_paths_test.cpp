// Every picture, sound and font the game's code asks for is in the built resource directory,
// and every interface text key it asks for has a text in each selectable language.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "app/game_context.h"
#include "app/help_table.h"

namespace fs = std::filesystem;

namespace {

// Scans the C++ sources under kSource with regular expressions to collect quoted file names and
// text keys, then checks them against the built resources or the text table. Names that the code
// assembles at run time never appear as whole literals, so the tests rebuild them with loops and
// add them to the list. File checks end in missing(), whose result is compared with an empty
// vector so that a failure prints the absent paths. The text key test reads the source table
// instead of the built directory.
const fs::path kSource = LOOM_TEST_SOURCE_DIR "/src";
const fs::path kResources = LOOM_TEST_RESOURCE_DIR;

std::string readAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  // The default-constructed second iterator marks end of stream, so the whole file is copied. A
  // file that can't be opened gives an empty string, not an error.
  return {std::istreambuf_iterator<char>(f), {}};
}

// Every string literal in the game's code that matches `pattern` (first group).
// `except` names files (by stem) that join their names to another folder.
std::set<std::string> literals(const std::regex& pattern, const std::string& folder = "",
                               const std::set<std::string>& except = {}) {
  // A set, so a name used in several places is checked once.
  std::set<std::string> found;
  // An empty folder searches the whole source tree, and "play" only that subtree.
  for (auto& e : fs::recursive_directory_iterator(kSource / folder)) {
    if (e.path().extension() != ".cpp" && e.path().extension() != ".h") continue;
    if (except.contains(e.path().stem().string())) continue;
    // The match iterators point into this string, so it has to be a named local that outlives the
    // loop below.
    const std::string text = readAll(e.path());
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
      found.insert((*it)[1].str());
  }
  return found;
}

// Paths are relative to kResources. The result keeps the input order and is empty when everything
// exists.
std::vector<std::string> missing(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths)
    if (!fs::exists(kResources / p)) out.push_back(p);
  return out;
}

TEST(ResourcePaths, LiteralPathsInTheCodeExist) {
  // Both quotes are part of the pattern, so only a literal that is a complete path matches. The
  // extension group is non-capturing, which leaves the path as group 1, the one literals()
  // collects.
  auto paths = literals(std::regex(R"re("(res/[A-Za-z0-9_./-]+\.(?:png|ogg|jpg|json))")re"));
  // Without a minimum count, a pattern or folder that matched nothing would let the test pass with
  // nothing checked.
  ASSERT_GT(paths.size(), 5u);
  EXPECT_EQ(missing({paths.begin(), paths.end()}), std::vector<std::string>{});
}

// sync_setting is left out of the scan because its pictures are in res/graphics/sync/, which the
// next test covers.
TEST(ResourcePaths, PlaySceneImagesExist) {
  // File names the play scene joins to its folder, literal or built from parts.
  // Fragments such as "_pressed.png" are joined below, not looked up alone.
  auto names =
      literals(std::regex(R"re("([A-Za-z0-9][A-Za-z0-9_]*\.png)")re"), "play", {"sync_setting"});
  // Gives six names, from button_lane.png and button_lane_pressed.png to the gate pair.
  for (const char* kind : {"lane", "stream", "gate"}) {
    names.insert(std::string("button_") + kind + ".png");
    names.insert(std::string("button_") + kind + "_pressed.png");
  }
  // The empty suffix yields the plain lane.png and keybeam.png, and "_gate" yields lane_gate.png
  // and keybeam_gate.png.
  for (const char* s : {"", "_stream", "_gate"}) {
    names.insert(std::string("lane") + s + ".png");
    names.insert(std::string("keybeam") + s + ".png");
  }
  for (int i = 0; i <= 9; ++i) names.insert("text_" + std::to_string(i) + ".png");
  for (int i = 1; i <= 5; ++i) names.insert("deco_rocket_" + std::to_string(i) + ".png");
  for (const char* g : {"BLUE", "WHITE", "YELLOW", "RED"})
    names.insert(std::string("judge_") + g + ".png");
  std::vector<std::string> paths;
  for (const auto& n : names) paths.push_back("res/graphics/playScene/" + n);
  EXPECT_EQ(missing(paths), std::vector<std::string>{});
}

TEST(ResourcePaths, OptionWindowPicturesExist) {
  // Names the windows join to their folders, literal or built from parts.
  const std::regex png(R"re("([A-Za-z0-9][A-Za-z0-9_]*\.png)")re");
  // Each source file is paired with the folder its names are joined to. A window that moves its
  // pictures needs its entry changed here.
  const std::pair<const char*, const char*> windows[] = {
      {"scenes/play_option.cpp", "res/graphics/option/"},
      {"scenes/speed_setting.cpp", "res/graphics/option/"},
      {"play/sync_setting.cpp", "res/graphics/sync/"},
  };
  std::vector<std::string> paths;
  for (const auto& [file, dir] : windows) {
    const std::string text = readAll(kSource / file);
    for (std::sregex_iterator it(text.begin(), text.end(), png), end; it != end; ++it)
      paths.push_back(dir + (*it)[1].str());
  }
  // Counted before the built names are added, so the minimum applies to the scan alone.
  ASSERT_GT(paths.size(), 10u);
  for (const char* b : {"on", "off"})
    for (const char* look : {"enabled", "disabled"})
      paths.push_back(std::string("res/graphics/option/button_") + b + "_" + look + ".png");
  // Sign and step combine to six names, button_p1.png to button_m100.png.
  for (const char* sign : {"p", "m"})
    for (int step : {1, 10, 100})
      paths.push_back("res/graphics/sync/button_" + std::string(sign) + std::to_string(step) +
                      ".png");
  EXPECT_EQ(missing(paths), std::vector<std::string>{});
}

TEST(ResourcePaths, ShellPicturesSoundsAndFontsExist) {
  std::vector<std::string> paths;
  for (int i = 1; i <= 14; ++i)
    paths.push_back("res/graphics/loading/" + std::to_string(i) + ".png");
  for (const char* n : {"background", "tip", "underdim", "loading_0", "loading_1"})
    paths.push_back(std::string("res/graphics/loading/") + n + ".png");
  // Page numbers start at 1, so a tutorial with 3 pages needs files ending in _1, _2 and _3. The
  // counts come from the game's own table, so a longer tutorial is checked without a change here.
  for (const auto& t : loom::help::kTutorials)
    for (int p = 1; p <= t.pages; ++p)
      paths.push_back("res/graphics/help/" + std::string(t.name) + "_" + std::to_string(p) +
                      ".png");
  for (const char* id :
       {"decide", "decide_tick", "decide_cancel", "decide_play", "decide_appstart", "click_menu",
        "click_setup", "click_level", "alert_abnormal", "bgm_result", "clap", "gameBGM", "credit"})
    paths.push_back(std::string("res/sounds/") + id + ".ogg");
  for (const char* p : {"res/datas/tutorial.ogg", "res/datas/sync.ogg", "textAsset/system",
                        "textAsset/help", "textAsset/tutorialGame", "textAsset/sync"})
    paths.push_back(p);
  // A default-constructed Fonts supplies the file names, so a changed default is followed here,
  // but a newly added member must also be put in the list below.
  loom::Fonts fonts;
  for (const std::string* f :
       {&fonts.notosans_bold, &fonts.notosans_black, &fonts.notosans_thin, &fonts.notosans_medium,
        &fonts.notosans_regular, &fonts.hanSans, &fonts.josefin_bold, &fonts.josefin_semi,
        &fonts.pheno_extraBold, &fonts.pheno_light, &fonts.pheno_bold})
    paths.push_back("res/fonts/" + *f);
  EXPECT_EQ(missing(paths), std::vector<std::string>{});
}

TEST(TextKeys, EveryKeyTheCodeAsksForHasTextInEachLanguage) {
  // Matches only calls whose first argument starts with a quoted key. Keys held in variables are
  // not seen by this scan.
  auto keys = literals(std::regex(R"re((?:getString|systemText)\("([A-Za-z0-9_]+)")re"));
  ASSERT_FALSE(keys.empty());
  std::map<std::string, std::vector<std::string>> rows;
  std::istringstream tsv(readAll(LOOM_TEST_SOURCE_DIR "/assets/text/system.tsv"));
  std::string line;
  while (std::getline(tsv, line)) {
    std::vector<std::string> cols;
    std::stringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, '\t')) cols.push_back(cell);
    // An empty line yields no cells and is skipped. For a repeated key, emplace keeps the first
    // row.
    if (!cols.empty()) rows.emplace(cols[0], cols);
  }
  for (const auto& k : keys) {
    auto it = rows.find(k);
    // Has to stop the test here, since the loop below dereferences the iterator.
    ASSERT_NE(it, rows.end()) << k;
    // Column 0 is the key, so the languages are columns 1 to 3. The size is tested before the cell
    // because getline drops an empty last cell, leaving a shorter row.
    for (size_t col = 1; col <= 3; ++col)
      EXPECT_TRUE(col < it->second.size() && !it->second[col].empty()) << k << " column " << col;
  }
}

}  // namespace
