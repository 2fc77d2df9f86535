/*
 * Runs the built table program as a child process and checks it against the in-process loadsave
 * code in both directions: a table saved here must decode to the same JSON, and JSON encoded there
 * must load here. Each test gets its own directories from the fixture, and the two sides meet
 * through the files in them. The last test feeds the program bad input and checks its exit status
 * and error output.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/io/files.h"
#include "storage/loadsave.h"
#include "storage/temp_dirs.h"

namespace loom::loadsave {
namespace {

using nlohmann::json;
namespace files = engine::files;

const std::string kTool = std::string(LOOM_TEST_BINARY_DIR) + "/tools/table/tenvra-table";

struct TableTool : ::testing::Test {
  test::TempDirs dirs;
  std::string in(const std::string& name) { return dirs.root() + "/" + name; }
  // Gives an empty string when the program fails; json::parse throws on that, so a failed decode
  // fails the test too.
  std::string decode(const std::string& name) {
    if (test::run(kTool + " decode " + files::pathFor(name) + " > " + in("out.json") + " 2> " +
                  in("err.txt")) != 0)
      return "";
    return files::readFile(in("out.json")).value_or("");
  }
};

TEST_F(TableTool, DecodesWhatTheGameWritesAndEncodesWhatItLoads) {
  const json table = {{"value", 700}, {"list", {1, nullptr, "x"}}, {"nested", {{"ok", true}}}};
  ASSERT_TRUE(saveTable(table, "GAME"));
  EXPECT_EQ(json::parse(decode("GAME")), table);

  ASSERT_TRUE(files::writeFile(in("in.json"), table.dump(2)));
  ASSERT_EQ(test::run(kTool + " encode " + files::pathFor("TOOL") + " < " + in("in.json")), 0);
  EXPECT_EQ(loadTable("TOOL"), table);
}

TEST_F(TableTool, UsesTheOwnerFileBesideTheTable) {
  ASSERT_TRUE(setOwner("TOOL_OWNER"));
  ASSERT_TRUE(saveTable({{"mine", 1}}, "OWNED"));
  EXPECT_EQ(json::parse(decode("OWNED")), (json{{"mine", 1}}));
  EXPECT_EQ(json::parse(decode("odb")), (json{{"owner", "TOOL_OWNER"}}));

  ASSERT_TRUE(files::writeFile(in("in.json"), R"({"fromTool":2})"));
  ASSERT_EQ(test::run(kTool + " encode " + files::pathFor("T2") + " < " + in("in.json")), 0);
  EXPECT_EQ(loadTable("T2"), (json{{"fromTool", 2}}));
  ASSERT_TRUE(files::removeFile(files::pathFor("odb")));
  EXPECT_FALSE(loadTable("T2"));  // it was under the owner passphrase
}

TEST_F(TableTool, ErrorsAreOneLineAndANonZeroExit) {
  ASSERT_TRUE(files::writeFile(files::pathFor("BAD"), "garbage bytes!!!"));
  ASSERT_TRUE(files::writeFile(in("notjson"), "{nope"));
  ASSERT_TRUE(files::writeFile(in("number"), "5"));
  ASSERT_TRUE(files::writeFile(in("in.json"), "{}"));
  // The file "number" holds valid JSON that is not a table. It also serves as a directory in an
  // output path, which makes the write itself fail.
  const std::string cases[] = {
      kTool + " decode " + files::pathFor("MISSING"),
      kTool + " decode " + files::pathFor("BAD"),
      kTool + " encode " + files::pathFor("X") + " < " + in("notjson"),
      kTool + " encode " + files::pathFor("X") + " < " + in("number"),
      kTool + " encode " + in("number") + "/under-a-file < " + in("in.json"),
      kTool + " frobnicate " + files::pathFor("BAD"),
      kTool,
  };
  for (const std::string& cmd : cases) {
    EXPECT_NE(test::run(cmd + " > " + in("out.txt") + " 2> " + in("err.txt")), 0) << cmd;
    const std::string err = files::readFile(in("err.txt")).value_or("");
    EXPECT_FALSE(err.empty()) << cmd;
    // The first newline must be the last character, so there is exactly one line. For an empty
    // string both sides would be npos and match, hence the check before.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << cmd << ": " << err;
  }
  EXPECT_FALSE(files::exists(files::pathFor("X")));
}

}  // namespace
}  // namespace loom::loadsave
