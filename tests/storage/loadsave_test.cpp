/*
 * Saves and loads encrypted tables on real files, then looks beneath the API with direct file and
 * cipher calls to check the bytes on disk as well as the values that come back. The owner
 * passphrase is itself kept in a table named "odb", so once it is set, later saves in the same
 * case are encrypted differently. Loading reports a table it cannot use as absent, while a
 * location it does not accept raises an exception.
 */
#include "storage/loadsave.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>

#include "build_settings.h"
#include "engine/io/cipher.h"
#include "engine/io/files.h"
#include "engine/log.h"
#include "storage/temp_dirs.h"

namespace loom::loadsave {
namespace {

using engine::Dir;
using nlohmann::json;
namespace files = engine::files;

const std::string kDefault = build_settings::kTablePassphrase;

// The directories are declared before the log capture, so they are set up first and torn down
// last.
struct LoadSave : ::testing::Test {
  test::TempDirs dirs;
  engine::LogCapture log;
};

// Mixes text, numbers, booleans, an object and nulls inside nested lists. The fraction 97.25 is
// exact in binary, so comparing it after a round trip does not depend on rounding.
json sample() {
  return {{"name", "tiko"},
          {"score", 98765},
          {"rate", 97.25},
          {"on", true},
          {"off", false},
          {"lists", json::array({1, nullptr, json::array({"a", nullptr, 3}), json{{"k", "v"}}})}};
}

TEST_F(LoadSave, RoundTripInEveryWritableLocation) {
  for (Dir dir : {Dir::Documents, Dir::Caches, Dir::Temporary}) {
    ASSERT_TRUE(saveTable(sample(), "T1", dir));
    // The name is the file name, and the file holds cipher text only.
    auto bytes = files::readFile(files::pathFor("T1", dir));
    ASSERT_TRUE(bytes);
    // "tiko" is a value in the sample, so finding it in the file would mean the table was written
    // as plain text.
    EXPECT_EQ(bytes->find("tiko"), std::string::npos);
    EXPECT_EQ(loadTable("T1", dir), sample());
  }
  // An exact listing also shows that saving left no temporary file beside the table.
  EXPECT_EQ(files::list(files::dirPath(Dir::Documents)), std::vector<std::string>{"T1"});
}

TEST_F(LoadSave, ResourceDirectoryIsRefusedWithTheExactError) {
  try {
    saveTable(sample(), "T1", Dir::Resource);
    FAIL() << "save did not raise";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Attempted to save a table to an invalid location");
  }
  try {
    loadTable("T1", Dir::Resource);
    FAIL() << "load did not raise";
  } catch (const InvalidLocation& e) {
    EXPECT_STREQ(e.what(), "Attempted to load a table from an invalid location");
  }
  // The refusal must come before anything is written, so the directory is still empty after the
  // attempted save.
  EXPECT_TRUE(files::list(files::dirPath(Dir::Resource)).empty());
}

TEST_F(LoadSave, UnknownNameIsAbsentAndCreatesNothing) {
  EXPECT_FALSE(loadTable("never-saved"));
  EXPECT_FALSE(files::exists(files::pathFor("never-saved")));
  EXPECT_TRUE(files::list(files::dirPath(Dir::Documents)).empty());
}

TEST_F(LoadSave, PlainJsonFromAnEarlierBuildIsMigrated) {
  struct Case {
    std::string plain;
    std::optional<json> loads;  // absent: not migrated and the file is left alone
  };
  // Being valid JSON is not enough to be migrated: the empty object, the empty list and the bare
  // number 42 all parse, yet load as absent.
  const Case cases[] = {
      {R"({"value":200,"salt":"X"})", json{{"value", 200}, {"salt", "X"}}},
      {"  [1, null, 3]\n", json::array({1, nullptr, 3})},
      {"{}", std::nullopt},
      {"[]", std::nullopt},
      {"42", std::nullopt},
      {"{\"broken\":", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string path = files::pathFor("P");
    ASSERT_TRUE(files::writeFile(path, c.plain));
    EXPECT_EQ(loadTable("P"), c.loads) << c.plain;
    auto bytes = files::readFile(path);
    if (c.loads) {
      // Migration rewrites the file as encrypted compact JSON, so "  [1, null, 3]\n" comes back as
      // "[1,null,3]". A failed decryption turns into empty text here and fails the comparison.
      EXPECT_EQ(engine::cipher::decrypt(*bytes, kDefault).value_or(""), c.loads->dump()) << c.plain;
      // This second load reads the encrypted file, so it takes the normal path and not the
      // migration.
      EXPECT_EQ(loadTable("P"), c.loads) << c.plain;
    } else {
      EXPECT_EQ(bytes, c.plain);
    }
  }
}

TEST_F(LoadSave, DamagedFilesLoadAsAbsentAndStayUnchanged) {
  // With 16-byte cipher blocks, 37 bytes leave 5 over and cannot be decrypted. "not json" and
  // "123" do decrypt with the right passphrase and are refused for their content.
  const std::string cases[] = {
      std::string(37, '\x5a'),                          // not a block multiple
      engine::cipher::encrypt("{\"a\":1}", "ANOTHER"),  // another passphrase
      engine::cipher::encrypt("not json", kDefault),
      engine::cipher::encrypt("123", kDefault),  // JSON but not a table
      "",
  };
  for (const std::string& bytes : cases) {
    ASSERT_TRUE(files::writeFile(files::pathFor("D"), bytes));
    EXPECT_FALSE(loadTable("D"));
    // The loader leaves the damaged bytes in place, so a caller can still move them aside.
    EXPECT_EQ(files::readFile(files::pathFor("D")), bytes);
  }
}

TEST_F(LoadSave, OwnerPassphraseDecidesSavesAndLoadsFallBackToDefault) {
  ASSERT_TRUE(saveTable({{"before", 1}}, "OLD"));
  EXPECT_EQ(getOwner(false), kDefault);

  ASSERT_TRUE(setOwner("OWNER_SECRET_1"));
  EXPECT_TRUE(log.contains("Owner has been set."));
  // The passphrase is a secret, so no log line may contain it, including the one that reports the
  // change.
  for (const std::string& line : log.lines())
    EXPECT_EQ(line.find("OWNER_SECRET_1"), std::string::npos);
  // Passing true asks for the default passphrase even though an owner is set.
  EXPECT_EQ(getOwner(true), kDefault);
  EXPECT_EQ(getOwner(false), "OWNER_SECRET_1");
  // The owner file is itself always under the default passphrase.
  EXPECT_TRUE(engine::cipher::decrypt(*files::readFile(files::pathFor("odb")), kDefault));

  ASSERT_TRUE(saveTable({{"after", 2}}, "NEW"));
  // The last argument forces the default passphrase for this one save, in spite of the owner.
  ASSERT_TRUE(saveTable({{"plain", 3}}, "NOTSECURE", Dir::Documents, true));
  const auto newBytes = *files::readFile(files::pathFor("NEW"));
  EXPECT_TRUE(engine::cipher::decrypt(newBytes, "OWNER_SECRET_1"));
  EXPECT_FALSE(engine::cipher::decrypt(newBytes, kDefault));
  EXPECT_TRUE(engine::cipher::decrypt(*files::readFile(files::pathFor("NOTSECURE")), kDefault));

  EXPECT_EQ(loadTable("OLD"), (json{{"before", 1}}));  // second attempt
  EXPECT_EQ(loadTable("NEW"), (json{{"after", 2}}));
  EXPECT_EQ(loadTable("NOTSECURE", Dir::Documents, true), (json{{"plain", 3}}));
  // Forcing the default passphrase leaves no second attempt.
  EXPECT_FALSE(loadTable("NEW", Dir::Documents, true));
  // The second attempt does not rewrite the file.
  EXPECT_TRUE(engine::cipher::decrypt(*files::readFile(files::pathFor("OLD")), kDefault));

  // Deleting the file takes effect at once, so the owner must not be cached in memory. NEW can
  // then no longer be opened, while OLD, saved under the default, still can.
  ASSERT_TRUE(files::removeFile(files::pathFor("odb")));
  EXPECT_EQ(getOwner(false), kDefault);
  EXPECT_FALSE(loadTable("NEW"));
  EXPECT_EQ(loadTable("OLD"), (json{{"before", 1}}));
}

TEST_F(LoadSave, UnreadableOwnerFileMeansTheDefaultPassphrase) {
  // Two kinds of unusable owner file are tried: bytes that do not decrypt, then a proper table
  // whose owner is a number. Neither may block saving.
  ASSERT_TRUE(files::writeFile(files::pathFor("odb"), "garbage"));
  EXPECT_EQ(getOwner(false), kDefault);
  ASSERT_TRUE(saveTable({{"owner", 5}}, "odb"));  // not text
  EXPECT_EQ(getOwner(false), kDefault);
  ASSERT_TRUE(saveTable({{"a", 1}}, "T"));
  EXPECT_TRUE(engine::cipher::decrypt(*files::readFile(files::pathFor("T")), kDefault));
}

// A full disk (here: a file size limit) stops the write before the rename.
TEST_F(LoadSave, FailedSaveKeepsThePreviousTable) {
  ASSERT_TRUE(saveTable({{"v", 1}}, "T"));
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the write
  // fail with an error that saveTable can report.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit tiny = old;
  // Only the soft limit is lowered, so it can be raised again afterwards. The new table holds 500
  // characters of text and cannot fit in 16 bytes.
  tiny.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  // The result is checked only after the limit is restored, because the limit applies to the whole
  // process and an early return would leave it in force.
  const bool saved = saveTable({{"v", std::string(500, 'x')}}, "T");
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(saved);
  EXPECT_TRUE(log.contains("Cannot write table: T"));
  EXPECT_EQ(loadTable("T"), (json{{"v", 1}}));
  EXPECT_EQ(files::list(files::dirPath(Dir::Documents)), std::vector<std::string>{"T"});
}

TEST_F(LoadSave, FilesAreOpensslCompatibleBothWays) {
  // These options must match the cipher used by the code, so a change of algorithm, iteration
  // count or digest on one side breaks this case. The passphrase goes into a shell command
  // unquoted and must not contain characters special to the shell.
  const std::string openssl =
      "openssl enc -aes-256-cbc -pbkdf2 -iter 10000 -md sha256 -nosalt -pass pass:" + kDefault;
  ASSERT_TRUE(saveTable(sample(), "GAME"));
  ASSERT_EQ(test::run(openssl + " -d -in " + files::pathFor("GAME") + " -out " +
                      files::pathFor("game.json")),
            0);
  EXPECT_EQ(json::parse(*files::readFile(files::pathFor("game.json"))), sample());

  // The indented dump shows that tables made by hand with extra whitespace load as well.
  ASSERT_TRUE(files::writeFile(files::pathFor("tool.json"), sample().dump(2)));
  ASSERT_EQ(test::run(openssl + " -in " + files::pathFor("tool.json") + " -out " +
                      files::pathFor("TOOL")),
            0);
  EXPECT_EQ(loadTable("TOOL"), sample());
}

}  // namespace
}  // namespace loom::loadsave
