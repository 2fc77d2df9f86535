/*
 * Exercises the text table lookup end to end on real files. A test enciphers a table into a
 * temporary resource directory, and the first lookup deciphers it into a plain copy in the caches
 * directory, from which rows are then read. Once that copy exists it stands for the asset, so a
 * table has to be shipped before its first lookup. The directory configuration, the current
 * language and the language source outlive a single test, so the fixture resets all three around
 * each one.
 */
#include "content/text_table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "build_settings.h"
#include "content/shipped_assets.h"
#include "engine/io/cipher.h"
#include "engine/io/files.h"
#include "engine/log.h"

namespace {

namespace fs = std::filesystem;
using loom::SubstitutionList;
using loom::tsvParser::getAssetString;
using loom::tsvParser::getString;

// Fresh directories per test, with the shipped assets enciphered into the resource directory.
class TextTable : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before configure() replaces it, since TearDown() puts this value back.
    saved_ = engine::files::config();
    // The process id and the test name keep tests running at the same time out of each other's
    // files.
    root_ = fs::temp_directory_path() /
            ("loom-text-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    engine::DirConfig c{(root_ / "documents").string(), (root_ / "caches").string(),
                        (root_ / "temporary").string(), (root_ / "resource").string()};
    engine::files::configure(c);
    loom::tsvParser::setCurLan(std::nullopt);
    loom::tsvParser::setCurLanSource({});
  }
  void TearDown() override {
    loom::tsvParser::setCurLan(std::nullopt);
    loom::tsvParser::setCurLanSource({});
    engine::files::configure(saved_);
    fs::remove_all(root_);
  }
  void ship(const std::string& asset, const std::string& plain) {
    // A failed ASSERT here returns from ship() only; the calling test carries on with the failure
    // recorded.
    ASSERT_TRUE(engine::files::writeFile(
        engine::files::pathFor("textAsset/" + asset, engine::Dir::Resource),
        engine::cipher::encrypt(plain, build_settings::kResourcePassphrase)));
  }
  std::string cachesPath(const std::string& name) {
    return engine::files::pathFor(name, engine::Dir::Caches);
  }

  engine::DirConfig saved_;
  fs::path root_;
};

// Columns are key, Korean, Japanese, English and "id", so a full row has four tabs. "broken" has
// two and "extraTabs" six, one on each side of that count.
const char* kSystem =
    "greet\t안녕\tこんにちは\tHello\tHalo\n"
    "noJp\t한국어\t\tEnglish\t\n"
    "twoLines\t첫째<n>둘째\t一<n>二\tfirst<n>second\t\n"
    "placeholders\t<2> <1>개\t<2> <1>個\t<2> <1> items\t\n"
    "greet\tsecond row\tsecond row\tsecond row\t\n"
    "broken\tonly\ttwo tabs\n"
    "extraTabs\tk\tj\te\tid\twith\ttabs\n";

TEST_F(TextTable, LanguageColumnsAndTheirFallbacks) {
  ship("system", kSystem);
  EXPECT_EQ(getString("greet", "en"), "Hello");
  EXPECT_EQ(getString("greet", "jp"), "こんにちは");
  EXPECT_EQ(getString("greet", "id"), "Halo");
  EXPECT_EQ(getString("greet"), "안녕");  // no language anywhere: Korean
  loom::tsvParser::setCurLan("jp");
  EXPECT_EQ(getString("greet"), "こんにちは");
  EXPECT_EQ(getString("greet", "en"), "Hello");  // the argument beats curLan
  // curLan is still "jp" here, so getting English below shows that the source outranks it. The
  // full order is argument, source, curLan, Korean.
  loom::tsvParser::setCurLanSource([] { return std::optional<std::string>("en"); });
  EXPECT_EQ(getString("greet"), "Hello");
  EXPECT_EQ(getString("greet", "fr"), std::nullopt);  // no column for that code
}

TEST_F(TextTable, RowRules) {
  ship("system", kSystem);
  // An empty cell is a found text: it gives "", neither nullopt nor another language's text.
  EXPECT_EQ(getString("noJp", "jp"), "");
  EXPECT_EQ(getString("noJp", "kr"), "한국어");
  EXPECT_EQ(getString("noJp", "en"), "English");
  EXPECT_EQ(getString("twoLines", "en"), "first\nsecond");
  EXPECT_EQ(getString("greet", "en"), "Hello");        // first row wins over the later "greet"
  // The short row counts as absent but does not stop the scan: "extraTabs", the row after it, is
  // still found.
  EXPECT_EQ(getString("broken", "kr"), std::nullopt);  // fewer than four tabs
  EXPECT_EQ(getString("extraTabs", "en"), "e");
  EXPECT_EQ(getString("extraTabs", "id"), "id\twith\ttabs");  // the rest of the line
  EXPECT_EQ(getString("missing", "en"), std::nullopt);
  EXPECT_EQ(getString("Greet", "en"), std::nullopt);  // case-sensitive, whole key
  EXPECT_EQ(getString("gree", "en"), std::nullopt);
}

TEST_F(TextTable, TablessRowEndsTheLookupWithEmptyText) {
  ship("system", "a\tA\tA\tA\t\nno tab here\nb\tB\tB\tB\t\n");
  EXPECT_EQ(getString("a", "en"), "A");
  // The row without a tab stops the scan before "b" is reached. The result is "" rather than
  // nullopt, so a caller cannot tell it from an empty cell.
  EXPECT_EQ(getString("b", "en"), "");
  EXPECT_EQ(getString("absent", "en"), "");
  std::istringstream crlf("x\tX\tX\tX\tI\r\n\r\ny\tY\tY\tY\t\r\n");
  // "id" is the last column and takes the rest of the line, so the carriage return has to be
  // stripped or this would be "I\r".
  EXPECT_EQ(loom::tsvParser::lookupRow(crlf, "x", "id"), "I");
  // lookupRow() reads on from the stream's position, so the second lookup needs a rewind.
  crlf.seekg(0);
  EXPECT_EQ(loom::tsvParser::lookupRow(crlf, "y", "en"), "");  // "\r\n" is a blank row too
}

// Records are applied one after another over the whole text, in list order. With <1> giving "<2>"
// and <2> giving "x", "<2> <1> items" becomes "<2> <2> items" and then "x x items".
TEST_F(TextTable, Substitutions) {
  ship("system", kSystem);
  EXPECT_EQ(getString("placeholders", "en", {{"<1>", 4}, {"<2>", "found"}}), "found 4 items");
  EXPECT_EQ(getString("placeholders", "kr", {{"<1>", 4}, {"<2>", "word"}}), "word 4개");
  // Later records see earlier results; a replacement holding its own pattern does not loop.
  EXPECT_EQ(getString("placeholders", "en", {{"<1>", "<2>"}, {"<2>", "x"}}), "x x items");
  EXPECT_EQ(loom::applySubstitutions("<1><1>", {{"<1>", "[<1>]"}}), "[<1>][<1>]");
  // Numbers come out in plain decimal form: 1e6 has no exponent or trailing zeros, and whole
  // numbers have no decimal point.
  EXPECT_EQ(loom::applySubstitutions("<1> <2> <3> <4>",
                                     {{"<1>", 2.5}, {"<2>", 1e6}, {"<3>", -3}, {"<4>", 0.1}}),
            "2.5 1000000 -3 0.1");
  // An empty pattern would match at every position, so such a record has no effect.
  EXPECT_EQ(loom::applySubstitutions("a<1>", {{"", "x"}}), "a<1>");
}

TEST_F(TextTable, MissingShippedAssetGivesAbsentAndAnEmptyCopy) {
  engine::LogCapture log;
  EXPECT_EQ(getAssetString("varenne", "varenne_ep1_title", "en"), std::nullopt);
  EXPECT_TRUE(log.contains("No File"));
  EXPECT_EQ(engine::files::readFile(cachesPath("varenne")), "");
  // A fresh capture, because the first one already holds the "No File" line.
  engine::LogCapture second;
  EXPECT_EQ(getAssetString("varenne", "varenne_ep1_title", "en"), std::nullopt);
  EXPECT_FALSE(second.contains("No File"));  // the empty copy now stands for the asset

  engine::LogCapture system;
  EXPECT_EQ(getString("popup_defaultYes", "en"), std::nullopt);
  EXPECT_FALSE(system.contains("No File"));  // only the asset lookup announces it
}

TEST_F(TextTable, UnwritableCachesGiveNoTsv) {
  ship("system", kSystem);
  ship("help", "play_1\t가\tア\tA\t\n");
  // A regular file where a parent directory is needed makes creating the caches fail for any user,
  // even one whom permission bits would not stop.
  ASSERT_TRUE(engine::files::writeFile((root_ / "blocker").string(), "file, not a folder"));
  engine::DirConfig c = engine::files::config();
  c.caches = (root_ / "blocker" / "caches").string();
  engine::files::configure(c);
  engine::LogCapture log;
  EXPECT_EQ(getString("greet", "en"), std::nullopt);
  EXPECT_EQ(getAssetString("help", "play_1", "en"), std::nullopt);
  EXPECT_TRUE(log.contains("no tsv"));
  EXPECT_TRUE(log.contains("no tsv help"));
}

TEST_F(TextTable, DecryptResourceFileWritesThePlainCopy) {
  const std::string chart = "#BPM 120\n#00111:01\n";
  ASSERT_TRUE(engine::files::writeFile(
      engine::files::pathFor("textAsset/sync", engine::Dir::Resource),
      engine::cipher::encrypt(chart, build_settings::kResourcePassphrase)));
  std::ifstream in = loom::resourceManager::decryptResourceFile("textAsset/sync", "sync");
  ASSERT_TRUE(in.is_open());
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "#BPM 120");
  EXPECT_EQ(engine::files::readFile(cachesPath("sync")), chart);

  // Names with folders get their folders in the caches directory.
  ship("story/dialogue/varenne/story.tsv", "k\tK\tK\tK\t\n");
  EXPECT_EQ(getAssetString("story/dialogue/varenne/story.tsv", "k", "en"), "K");

  // Under another passphrase (or corrupt) nothing deciphers: the copy is empty, not garbage.
  ASSERT_TRUE(engine::files::writeFile(
      engine::files::pathFor("textAsset/help", engine::Dir::Resource),
      engine::cipher::encrypt("play_1\tx\tx\tx\t\n", "SOME_OTHER_PASSPHRASE")));
  engine::LogCapture log;
  // The stream is open even though deciphering failed, so is_open() does not tell a caller that
  // there is any text; the log line and the empty copy do.
  EXPECT_TRUE(loom::resourceManager::decryptResourceFile("textAsset/help", "help").is_open());
  EXPECT_TRUE(log.contains("Cannot decipher: textAsset/help"));
  EXPECT_EQ(engine::files::readFile(cachesPath("help")), "");
}

TEST_F(TextTable, AFifoInPlaceOfTheCopyIsDecipheredOverNotRead) {
  ship("system", kSystem);
  // mkfifo() does not create parent directories.
  fs::create_directories(root_ / "caches");
  ASSERT_EQ(::mkfifo(cachesPath("system").c_str(), 0600), 0);
  EXPECT_EQ(getString("greet", "en"), "Hello");  // would block forever on the FIFO
  // The FIFO was replaced by a regular file, not written through.
  EXPECT_TRUE(fs::is_regular_file(cachesPath("system")));
}

TEST_F(TextTable, CopyIsRebuiltAfterEachStart) {
  ship("system", "title\t옛\t旧\told\t\n");
  // This lookup makes the copy that the next one keeps reading after the asset has changed.
  EXPECT_EQ(getString("title", "en"), "old");
  // A new build ships a new table: this run keeps reading its copy ...
  ship("system", "title\t새\t新\tnew\t\n");
  EXPECT_EQ(getString("title", "en"), "old");
  // A file inside a folder, so clearing has to remove whole trees. The log names the top entry,
  // "leftover", not the file within it.
  ASSERT_TRUE(engine::files::writeFile(cachesPath("leftover/file"), "x"));
  // ... and the next start empties the caches, so the first lookup deciphers it afresh.
  engine::LogCapture log;
  loom::resourceManager::clearCaches();
  EXPECT_EQ(log.lines().front(), "Clear Cached File..");
  EXPECT_TRUE(log.contains("file .. system removed."));
  EXPECT_TRUE(log.contains("file .. leftover removed."));
  EXPECT_TRUE(engine::files::list(engine::files::dirPath(engine::Dir::Caches)).empty());
  EXPECT_EQ(getString("title", "en"), "new");
  EXPECT_EQ(getString("title", "jp"), "新");
}

}  // namespace
