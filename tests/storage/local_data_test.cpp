/*
 * Tests nested slots that address one place in the local user table, first on plain JSON values
 * and then through a real file. The same shape serves both directions: the path picks the place,
 * and the leaf is either the value to store or true to ask for what is there. List positions count
 * from 1, with nulls filling the places before them. When the file is missing or damaged, a read
 * or a write creates a new one and reports a new user through the log sender, whose lines the
 * fixture collects.
 */
#include "storage/local_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/io/files.h"
#include "engine/log.h"
#include "storage/loadsave.h"
#include "storage/temp_dirs.h"

namespace loom::localData {
namespace {

using nlohmann::json;
namespace files = engine::files;

struct LocalData : ::testing::Test {
  LocalData() {
    // The sender is set for the whole process and captures this fixture, so the destructor has to
    // clear it before `sent` is destroyed.
    setServerLogSender([this](const std::string& line) { sent.push_back(line); });
  }
  ~LocalData() override { setServerLogSender(nullptr); }
  test::TempDirs dirs;
  engine::LogCapture log;
  std::vector<std::string> sent;
};

TEST(Slot, BuildsRecordsAndListsFromAPath) {
  // Position 2 becomes the second list element, with null in the first. An empty path, as in the
  // last check, gives the bare value with nothing around it.
  EXPECT_EQ(slot({"PlayData", "T", 2, "score"}, 5000),
            json::parse(R"({"PlayData":{"T":[null,{"score":5000}]}})"));
  EXPECT_EQ(slot({"StoryProgress"}, true), json::parse(R"({"StoryProgress":true})"));
  EXPECT_EQ(slot({}, 7), json(7));
}

TEST(Slot, MergeRules) {
  struct Case {
    const char* stored;
    const char* slot;
    const char* after;
  };
  // Lists merge by position and a null in the slot leaves the stored element alone, so [1] with
  // [null,null,1] gives [1,null,1]. A false leaf is skipped while its siblings still apply: x
  // keeps 1 and y is added. Where a record meets a plain value, the slot's side wins.
  const Case cases[] = {
      // New branches are created, siblings are kept.
      {R"({})", R"({"A":{"B":[null,{"score":5}]}})", R"({"A":{"B":[null,{"score":5}]}})"},
      {R"({"A":{"B":[null,{"score":5}]}})", R"({"A":{"B":[null,{"rate":"97.20"}]}})",
       R"({"A":{"B":[null,{"score":5,"rate":"97.20"}]}})"},
      {R"({"S":{"C":[1]}})", R"({"S":{"C":[null,null,1]}})", R"({"S":{"C":[1,null,1]}})"},
      // Leaves replace, false never reaches the file.
      {R"({"A":{"x":1}})", R"({"A":{"x":2}})", R"({"A":{"x":2}})"},
      {R"({"A":{"x":1}})", R"({"A":{"x":false,"y":true}})", R"({"A":{"x":1,"y":true}})"},
      {R"({"A":1})", R"({"A":{"x":1}})", R"({"A":{"x":1}})"},
      {R"({"A":{"x":{"deep":1}}})", R"({"A":{"x":"flat"}})", R"({"A":{"x":"flat"}})"},
  };
  for (const Case& c : cases) {
    json stored = json::parse(c.stored);
    mergeSlot(stored, json::parse(c.slot));
    EXPECT_EQ(stored, json::parse(c.after)) << c.stored << " + " << c.slot;
  }
}

TEST(Slot, ReadRules) {
  const json stored = json::parse(
      R"({"PlayData":{"T":[null,{"score":5000,"rate":"97.20"}]},"StoryProgress":{"C":[1,null,1]}})");
  struct Case {
    json slot;
    std::optional<json> value;
  };
  // A null gap reads as absent, the same as a branch that does not exist. So does a path that goes
  // on below a plain value, such as "below" under the score 5000, and a slot whose leaf is false.
  const Case cases[] = {
      {slot({"PlayData", "T", 2, "score"}, true), json(5000)},
      {slot({"PlayData", "T", 2, "rate"}, true), json("97.20")},
      {slot({"PlayData", "T", 1, "score"}, true), std::nullopt},
      {slot({"PlayData", "U", 2, "score"}, true), std::nullopt},
      {slot({"StoryProgress", "C", 2}, true), std::nullopt},
      {slot({"StoryProgress", "C", 3}, true), json(1)},
      {slot({"StoryProgress"}, true), json::parse(R"({"C":[1,null,1]})")},
      {slot({"PlayData", "T", 2, "score", "below"}, true), std::nullopt},
      {slot({"PlayData"}, false), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(readSlot(stored, c.slot), c.value) << c.slot;
}

TEST_F(LocalData, FirstReadCreatesTheFileAndAnnouncesANewUser) {
  // Even a read writes the file when there is none, yet it still returns nothing because the new
  // table has no PlayData.
  EXPECT_FALSE(getLocalData(slot({"PlayData"}, true)));
  EXPECT_TRUE(log.contains("getting local data.."));
  EXPECT_TRUE(log.contains("Create Local ID"));
  // The announcement belongs to creating the file, so the second read below must not repeat it.
  EXPECT_EQ(sent, std::vector<std::string>{"New User Account Detected."});
  auto file = loadsave::loadTable(LOCAL_USER_FILE);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->at("dummy"), json(true));
  EXPECT_GT(file->at("salt").get<std::int64_t>(), 1600000000);

  EXPECT_FALSE(getLocalData(slot({"PlayData"}, true)));
  EXPECT_EQ(sent.size(), 1u);  // the file now exists
}

TEST_F(LocalData, MergesAccumulateAndGapsReadBackInPlace) {
  ASSERT_TRUE(setLocalData(slot({"PlayData", "T", 2, "score"}, 5000)));
  ASSERT_TRUE(setLocalData(slot({"PlayData", "T", 2, "rate"}, "97.20")));
  // Storing false reports success but changes nothing, so the score is still 5000 when read back.
  // A value cannot be cleared this way.
  ASSERT_TRUE(setLocalData(slot({"PlayData", "T", 2, "score"}, false)));
  EXPECT_TRUE(log.contains("setting local data.."));
  EXPECT_EQ(getLocalData(slot({"PlayData", "T", 2}, true)),
            (json{{"score", 5000}, {"rate", "97.20"}}));

  ASSERT_TRUE(setLocalData(slot({"StoryProgress", "C", 1}, 1)));
  // Writing position 3 after position 1 stretches the list to [1,null,1]. The gap at 2 is kept in
  // the list and reads as absent.
  ASSERT_TRUE(setLocalData(slot({"StoryProgress", "C", 3}, 1)));
  EXPECT_EQ(getLocalData(slot({"StoryProgress"}, true)), json::parse(R"({"C":[1,null,1]})"));
  EXPECT_FALSE(getLocalData(slot({"StoryProgress", "C", 2}, true)));
  // Of all these calls only the first found no file, so there is a single announcement.
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(LocalData, DamagedFileIsKeptAsideAndANewOneMade) {
  const std::string path = files::pathFor(LOCAL_USER_FILE);
  ASSERT_TRUE(files::writeFile(path, "not a table"));
  // The write path handles the damage itself: the bad file is moved aside, a new table is made,
  // and the value is merged into that.
  ASSERT_TRUE(setLocalData(slot({"StoryProgress", "C", 1}, 1)));

  std::vector<std::string> aside;
  for (const std::string& name : files::list(files::dirPath(engine::Dir::Documents)))
    if (name.starts_with(std::string(LOCAL_USER_FILE) + ".damaged-")) aside.push_back(name);
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(files::readFile(files::pathFor(aside[0])), "not a table");
  EXPECT_TRUE(log.contains("Local user file damaged, kept as " + aside[0]));
  // A damaged file is announced just like a missing one, because a new table is started in both
  // cases.
  EXPECT_EQ(sent, std::vector<std::string>{"New User Account Detected."});
  EXPECT_EQ(getLocalData(slot({"StoryProgress", "C", 1}, true)), json(1));

  // A second damage is kept beside the first, not over it.
  ASSERT_TRUE(files::writeFile(path, "damaged again"));
  // This time a read finds the damage. The progress stored above is gone from the live table,
  // since the new one starts without it.
  EXPECT_FALSE(getLocalData(slot({"StoryProgress"}, true)));
  // The three files are the live table and one kept copy for each damage.
  EXPECT_EQ(files::list(files::dirPath(engine::Dir::Documents)).size(), 3u);
}

}  // namespace
}  // namespace loom::localData
