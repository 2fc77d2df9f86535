// The text assets the game ships: well-formed rows, every key the screens ask for, text in every
// selectable language, and the enciphered build output matching its source.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "build_settings.h"
#include "content/text_table.h"
#include "engine/io/cipher.h"
#include "engine/io/files.h"

namespace {

namespace fs = std::filesystem;

// Checks the text tables at three stages: the source rows, the keys the screens need, and the
// enciphered files in the built resource directory. sources() loads each table under its file
// stem, which is also the asset name used by requiredKeys() and by the built files, so one name
// links all three. Rows are split here independently and compared with what loom::tsvParser
// returns, which tests the game's lookup along with the data. The last test redirects the
// process-wide directory settings and puts them back when it ends.
const fs::path kSources = fs::path(LOOM_TEST_SOURCE_DIR) / "assets" / "text";

std::map<std::string, std::string> sources() {
  std::map<std::string, std::string> texts;
  for (const auto& entry : fs::directory_iterator(kSources))
    if (entry.path().extension() == ".tsv")
      texts[entry.path().stem().string()] = engine::files::readFile(entry.path().string()).value();
  return texts;
}

std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(line);
  while (std::getline(in, part, sep)) parts.push_back(part);
  // getline reports no field after a final separator, so an empty last column would vanish and the
  // column count would be wrong. With this line "a", tab, "b", tab gives three parts, the last one
  // empty, while an empty line still gives none.
  if (!line.empty() && line.back() == sep) parts.push_back("");
  return parts;
}

// Numbering starts at 1: numbered("play_", 4) gives play_1 to play_4, and a count of 0 gives no
// keys.
std::vector<std::string> numbered(const std::string& prefix, int count) {
  std::vector<std::string> keys;
  for (int i = 1; i <= count; ++i) keys.push_back(prefix + std::to_string(i));
  return keys;
}

// Two keys for each episode and five for each mission, so 5 episodes and 4 missions make 10 + 20 =
// 30 keys.
std::vector<std::string> chapterKeys(const std::string& chapter, int episodes, int missions) {
  std::vector<std::string> keys;
  for (int e = 1; e <= episodes; ++e)
    for (const char* part : {"_title", "_loc"})
      keys.push_back(chapter + "_ep" + std::to_string(e) + part);
  for (int m = 1; m <= missions; ++m)
    for (const char* part : {"_title", "_loc", "_easy", "_normal", "_hard"})
      keys.push_back(chapter + "_ms" + std::to_string(m) + part);
  return keys;
}

// Maps an asset name to the keys that must be found in it. The list is kept by hand, so a new
// screen text, help page, episode or mission has to be added here to be checked.
std::map<std::string, std::vector<std::string>> requiredKeys() {
  std::vector<std::string> system = {"popup_defaultYes",
                                     "popup_defaultNo",
                                     "popup_resourceDownload_title",
                                     "popup_resourceDownload_detail",
                                     "system_versionCheck_title",
                                     "system_versionCheck_detail",
                                     "confirm",
                                     "setting_noteSpeed",
                                     "setting_playOption",
                                     "setting_syncSetting",
                                     "setting_playOption_clap",
                                     "setting_playOption_mirror",
                                     "setting_playOption_random",
                                     "setting_noteSpeed_header",
                                     "setting_noteSpeed_detail",
                                     "setting_noteSpeed_current",
                                     "setting_syncSetting_current",
                                     "setting_syncSetting_text",
                                     "setting_syncSetting_start",
                                     "story_dialogue",
                                     "story_mission",
                                     "story_toBeContinue",
                                     "mission_cleared",
                                     "congrat_achievement_done"};
  for (const char* card : {"freeTraveling", "storyMode", "guide"}) {
    system.push_back(std::string(card) + "_DisplayName");
    system.push_back(std::string(card) + "_Detail");
  }
  // All six chapters need a display name in the system table, but only varenne and ostrel have
  // their own chapter tables required below.
  for (const char* chapter : {"varenne", "ostrel", "solvane", "pirrow", "ustaline", "corvidia"})
    system.push_back(std::string("story_") + chapter + "_displayName");
  std::vector<std::string> help;
  // The numbers are page counts, 4 + 5 + 3 + 3 + 4, so 19 help keys in total.
  for (auto [name, pages] : std::map<std::string, int>{{"play_", 4},
                                                       {"modeSelect_", 5},
                                                       {"storyMode_", 3},
                                                       {"musicSelect_", 3},
                                                       {"syncSetting_", 4}}) {
    for (auto& key : numbered(name, pages)) help.push_back(key);
  }
  return {{"system", system},
          {"help", help},
          {"varenne", chapterKeys("varenne", 5, 4)},
          {"ostrel", chapterKeys("ostrel", 4, 4)}};
}

TEST(ShippedTexts, EveryRowIsWellFormedWithTextInEveryLanguage) {
  auto texts = sources();
  ASSERT_FALSE(texts.empty());
  for (const auto& [asset, text] : texts) {
    SCOPED_TRACE(asset);
    // Calling back() on an empty string is undefined, so the test stops here first.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    // getline removes only the newline, so a carriage return would stay attached to the last
    // column of its row.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    std::set<std::string> keys;
    std::istringstream rows(text);
    std::string line;
    while (std::getline(rows, line)) {
      SCOPED_TRACE(line);
      auto columns = split(line, '\t');
      // A fatal check, because the column indexing below relies on the row being complete.
      ASSERT_EQ(columns.size(), 5u);  // key, kr, jp, en, id (a blank line would end lookups)
      EXPECT_TRUE(keys.insert(columns[0]).second) << "duplicate key";
      for (const char* lan : {"kr", "jp", "en"}) {
        const int column = *loom::tsvParser::languageColumn(lan);
        EXPECT_FALSE(columns[column].empty()) << lan;
        EXPECT_EQ(columns[column].find("\\n"), std::string::npos) << "use <n> for line breaks";
        // Reading uses up a stream, so each lookup gets a fresh one that starts at the first row.
        std::istringstream table(text);
        auto found = loom::tsvParser::lookupRow(table, columns[0], lan);
        ASSERT_TRUE(found);
        // The lookup turns <n> into a line break, so the raw cell gets the same substitution
        // before comparing: "one<n>two" must come back as two lines.
        EXPECT_EQ(*found, loom::applySubstitutions(columns[column], {{"<n>", "\n"}}));
      }
    }
  }
}

// Looking up one language is enough here, since the previous test requires text in all three for
// every row.
TEST(ShippedTexts, HoldEveryKeyTheGameAsksFor) {
  auto texts = sources();
  for (const auto& [asset, keys] : requiredKeys()) {
    SCOPED_TRACE(asset);
    // Checked before texts[asset] is used, because operator[] would insert an empty table for an
    // unknown name and report every key as absent instead of the asset.
    ASSERT_TRUE(texts.count(asset));
    for (const std::string& key : keys) {
      std::istringstream table(texts[asset]);
      EXPECT_TRUE(loom::tsvParser::lookupRow(table, key, "en")) << key;
    }
  }
}

TEST(ShippedTexts, BuiltAssetsDecipherToTheirSources) {
  // The directory settings are shared by the whole process. Restoring them in a destructor also
  // covers the early return of a failed ASSERT, so later tests see the original settings.
  struct Restore {
    engine::DirConfig saved = engine::files::config();
    ~Restore() { engine::files::configure(saved); }
  } restore;
  const engine::DirConfig& saved = restore.saved;
  // The process id keeps test processes running at the same time out of each other's directory.
  const fs::path caches = fs::temp_directory_path() / ("loom-shipped-" + std::to_string(getpid()));
  // Clears whatever an earlier process with the same id may have left, and does nothing if the
  // path doesn't exist.
  fs::remove_all(caches);
  // Starts from a copy so that only the caches and resource directories change.
  engine::DirConfig c = saved;
  c.caches = caches.string();
  c.resource = LOOM_TEST_RESOURCE_DIR;
  // Must come before the getString and getAssetString calls below, which take no directory
  // argument and depend on these settings.
  engine::files::configure(c);
  for (const auto& [asset, text] : sources()) {
    SCOPED_TRACE(asset);
    auto built =
        engine::files::readFile(std::string(LOOM_TEST_RESOURCE_DIR) + "/textAsset/" + asset);
    ASSERT_TRUE(built) << "content build did not produce it";
    // Compares the whole deciphered text with the source, so a stale build or a different
    // passphrase fails here.
    EXPECT_EQ(engine::cipher::decrypt(*built, build_settings::kResourcePassphrase), text);
  }
  // Through the game's own lookup, from the built resource directory.
  EXPECT_EQ(loom::tsvParser::getString("popup_defaultNo", "en"), "Cancel");
  // Same key as the line above in another language, which shows that the language argument selects
  // the column.
  EXPECT_EQ(loom::tsvParser::getString("popup_defaultNo", "kr"), "취소");
  auto page = loom::tsvParser::getAssetString("help", "syncSetting_1", "jp");
  // Stops the test before page is dereferenced.
  ASSERT_TRUE(page);
  EXPECT_NE(page->find('\n'), std::string::npos);  // "<n>" became a line break
  fs::remove_all(caches);
}

}  // namespace
