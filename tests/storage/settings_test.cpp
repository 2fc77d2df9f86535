/*
 * Checks the settings store, where a name is looked up in a table to get the hash that names its
 * file. checkSettingFile writes defaults for files that are missing or damaged, whereas reading a
 * setting reports such a file as absent and does not repair it, so the check has to run before
 * defaults can be read. Marker files are separate: they go by their plain names, and their
 * existence is the information.
 */
#include "storage/settings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "engine/io/files.h"
#include "storage/loadsave.h"
#include "storage/temp_dirs.h"

namespace loom::settings {
namespace {

using nlohmann::json;
namespace files = engine::files;

struct Settings : ::testing::Test {
  test::TempDirs dirs;
};

// An unknown name makes at() throw, so a misspelling fails the test instead of checking the wrong
// file.
std::string fileOf(const std::string& name) {
  return settingTables().at(name).hash;
}

TEST(SettingTables, HoldsTheFixedNamesAndTheThreeCounters) {
  // These strings are file names on disk, so changing one would leave the value a player has
  // stored out of reach. The last four differ from one another only in their final four
  // characters, which makes a copying slip easy to miss.
  const std::pair<const char*, const char*> fixed[] = {
      {"language", "A4EF304BA42A200BAFD78B046E0869AF9183F6EEE5524AEAD5DCB3A5AB5F8F3F"},
      {"debugMode", "7FDBB49E368D4A36807B1F98DB7613652163AE583907C06D510B4BA9CC6DA3C9"},
      {"clapSound", "9A82D44B079E9EF5B8E0076B93BA15C05913462697CC7D432B482842A4ECD79D"},
      {"autoPlay", "CDB595E84F435042037071DC22E53D3115F4252D8C5BD5DFC41B6651983B0E6D"},
      {"showFPS", "B299CDDB4F7DDC09AE8BF6BFB08F2DBCD03FE3EA0D3D4AAB47B4573AF3942C8C"},
      {"sync", "75C75EFE327A8EF35A072F25117961F5B99E35035DC9BD86493DD29FD7BC07EB"},
      {"noteSpeed", "3F32E3DDDE6C2C6895F21A5CF2B091E438B8BB188F8B24963E2B0701C602E7AE"},
      {"lastSelectedTrack", "DBA2B782858659981273358ACF8A214616C6095856B26A09365668F918DDDF3C"},
      {"lastSelectedDiff", "0056FDEB514EC95368082F3B580EDC760C8EA6ED5F09C36ADDB8792A585A3937"},
      {"mirror", "0056FDEB514EC95368082F3B580EDC760C8EA6ED5F09C36ADDB8792A585A1231"},
      {"random", "0056FDEB514EC95368082F3B580EDC760C8EA6ED5F09C36ADDB8792A585A0000"},
      {"clap", "0056FDEB514EC95368082F3B580EDC760C8EA6ED5F09C36ADDB8792A585A0001"},
  };
  for (const auto& [name, hash] : fixed) EXPECT_EQ(fileOf(name), hash) << name;
  // Twelve names are pinned to their hashes above, and the five below are checked only for being
  // present.
  EXPECT_EQ(settingTables().size(), 17u);
  for (const char* name :
       {"playCount", "accumulateScore", "creditViewed", "preciseInput", "fastSlow"})
    EXPECT_TRUE(settingTables().contains(name)) << name;
  EXPECT_FALSE(settingTables().contains("mainStoryProgress"));

  std::set<std::string> hashes;
  for (const auto& [name, entry] : settingTables()) {
    EXPECT_EQ(entry.hash.size(), 64u) << name;
    // Upper case is required because on a case-sensitive file system a lower-case digit would name
    // a different file.
    for (char c : entry.hash) EXPECT_TRUE(std::isdigit(c) || (c >= 'A' && c <= 'F')) << name;
    hashes.insert(entry.hash);
  }
  // A set drops duplicates, so equal sizes prove that no two settings share a file and overwrite
  // each other.
  EXPECT_EQ(hashes.size(), settingTables().size());
}

TEST_F(Settings, FirstStartWritesEveryDefaultButLanguage) {
  checkSettingFile();
  // The twelve registered settings plus playCount, accumulateScore, creditViewed,
  // preciseInput and fastSlow.
  const std::pair<const char*, json> defaults[] = {
      {"debugMode", false},
      {"clapSound", false},
      {"autoPlay", false},
      {"showFPS", true},
      {"sync", 0},
      {"noteSpeed", 200},
      {"lastSelectedTrack", 1},
      {"lastSelectedDiff", 1},
      {"mirror", false},
      {"random", false},
      {"clap", false},
      {"playCount", 0},
      {"accumulateScore", 0},
      {"creditViewed", false},
      {"preciseInput", false},
      {"fastSlow", false},
  };
  for (const auto& [name, value] : defaults) EXPECT_EQ(getSettingValue(name), value) << name;
  // Language has no default, so a missing value can tell the caller that no choice has been made
  // yet.
  EXPECT_FALSE(getSettingValue("language"));
  // The language file holds only its salt until a language is chosen.
  EXPECT_EQ(loadsave::loadTable(fileOf("language")), (json{{"salt", fileOf("language")}}));
  // The count is 17 and not 16 because language gets a file too, though without a value.
  EXPECT_EQ(files::list(files::dirPath(engine::Dir::Documents)).size(), 17u);

  ASSERT_EQ(setSettingValue("language", json("jp")), json("jp"));
  // A second check must leave a file that loads as it is, so the chosen language survives the next
  // start.
  checkSettingFile();
  EXPECT_EQ(getSettingValue("language"), json("jp"));
  EXPECT_EQ(loadsave::loadTable(fileOf("language")),
            (json{{"salt", fileOf("language")}, {"value", "jp"}}));
}

TEST_F(Settings, ValuesAreStoredWithoutBounds) {
  // Large and negative numbers come back unchanged, so any range limit has to be applied by the
  // code that uses the setting.
  for (const json& v : {json(700), json(-5000), json(123456789)}) {
    EXPECT_EQ(setSettingValue("sync", v), v);
    EXPECT_EQ(getSettingValue("sync"), v);
  }
  EXPECT_EQ(setSettingValue("playCount", json(5)), json(5));
  EXPECT_EQ(getSettingValue("playCount"), json(5));
  // Storing nothing clears the value, and the next read gives absent, not the default of 0. An
  // empty return is therefore normal here, while for an unknown name it means that nothing was
  // stored.
  EXPECT_EQ(setSettingValue("sync", std::nullopt), std::nullopt);
  EXPECT_FALSE(getSettingValue("sync"));
}

TEST_F(Settings, NamesWithoutAnEntryStoreNothing) {
  // mainStoryProgress is a real key in the local user data but not a setting, so it is refused
  // here like the empty and made-up names.
  for (const char* name : {"mainStoryProgress", "", "nope"}) {
    EXPECT_FALSE(setSettingValue(name, json(5))) << name;
    EXPECT_FALSE(getSettingValue(name)) << name;
  }
  EXPECT_TRUE(files::list(files::dirPath(engine::Dir::Documents)).empty());
}

TEST_F(Settings, MissingOrDamagedFileReadsAbsentUntilTheNextStart) {
  checkSettingFile();
  // The value 350 differs from the default of 200, so reading 200 at the end proves that a default
  // was written and the old value did not return.
  ASSERT_EQ(setSettingValue("noteSpeed", json(350)), json(350));
  ASSERT_TRUE(files::removeFile(files::pathFor(fileOf("noteSpeed"))));
  // One file is deleted and the other spoiled, since both have to read as absent and both have to
  // be repaired by the same check.
  ASSERT_TRUE(files::writeFile(files::pathFor(fileOf("mirror")), "damaged"));
  EXPECT_FALSE(getSettingValue("noteSpeed"));
  EXPECT_FALSE(getSettingValue("mirror"));
  checkSettingFile();
  EXPECT_EQ(getSettingValue("noteSpeed"), json(200));
  EXPECT_EQ(getSettingValue("mirror"), json(false));
}

TEST_F(Settings, MarkerFilesExistOnceCreated) {
  // The salt of a marker file comes from this clock, and fixing it at 4321 allows the whole table
  // to be compared.
  setClock([] { return std::int64_t{4321}; });
  for (const std::string name : {"tutorial", "sceneTutorial_musicSelect"}) {
    EXPECT_FALSE(isDocExists(name));
    ASSERT_TRUE(createDocFile(name));
    EXPECT_TRUE(isDocExists(name));
    EXPECT_EQ(loadsave::loadTable(name), (json{{"dummy", true}, {"salt", 4321}}));
  }
  // Markers are matched by full name, so having created another one that starts with
  // "sceneTutorial_" does not count.
  EXPECT_FALSE(isDocExists("sceneTutorial_play"));
}

}  // namespace
}  // namespace loom::settings
