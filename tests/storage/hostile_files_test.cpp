// What a disk can hold where a table should be: a folder, a FIFO, something huge, garbage, and
// the leftovers of interrupted runs. None of it may abort, hang or lose data.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/io/files.h"
#include "engine/log.h"
#include "storage/loadsave.h"
#include "storage/local_data.h"
#include "storage/setting_tables.h"
#include "storage/settings.h"
#include "storage/temp_dirs.h"
#include "support/run_command.h"

namespace {

namespace fs = std::filesystem;
namespace files = engine::files;
using loom::test::TempDirs;

enum class Intruder { Folder, Fifo, TooLarge };

// Puts something that is not a readable table at `path`.
void plant(Intruder what, const std::string& path) {
  switch (what) {
    // The child makes the folder non-empty, so a plain rmdir could not clear it out of the way.
    case Intruder::Folder:
      ASSERT_TRUE(files::makeDirs(path + "/inside"));
      break;
    case Intruder::Fifo:
      // Opening a FIFO for reading normally blocks until a writer appears, so a reader that does
      // not check the file type first would hang here.
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      break;
    case Intruder::TooLarge:
      // The temporary stream closes at the end of this statement, so the brace is on disk before
      // the file is stretched to one byte over the limit.
      std::ofstream(path).put('{');
      fs::resize_file(path, loom::loadsave::kMaxTableBytes + 1);
      break;
  }
}

const std::pair<Intruder, const char*> kIntruders[] = {
    {Intruder::Folder, "folder"}, {Intruder::Fifo, "FIFO"}, {Intruder::TooLarge, "too large"}};

// Lists the document files whose names start with the given name plus ".damaged-". The rest of the
// name is left open, so callers check the number of copies and take the exact name from the
// result.
std::vector<std::string> asideCopies(const std::string& name) {
  std::vector<std::string> found;
  for (const std::string& entry : files::list(files::dirPath(engine::Dir::Documents)))
    if (entry.rfind(name + ".damaged-", 0) == 0) found.push_back(entry);
  return found;
}

TEST(HostileFiles, ReadsOfWhatIsNotAFileFailAtOnce) {
  TempDirs dirs;
  for (const auto& [what, label] : kIntruders) {
    SCOPED_TRACE(label);
    const std::string path = TempDirs::docs(std::string("intruder-") + label);
    plant(what, path);
    EXPECT_FALSE(files::readFile(path, loom::loadsave::kMaxTableBytes).has_value());
    EXPECT_FALSE(loom::loadsave::loadTable(std::string("intruder-") + label).has_value());
  }
  // The bound is the caller's: a file just within it reads whole.
  const std::string fits = TempDirs::docs("fits");
  ASSERT_TRUE(files::writeFile(fits, std::string(100, 'x')));
  // The limit is inclusive, and a longer file is refused instead of cut short: 100 bytes pass with
  // a limit of 100 and give nothing with 99.
  EXPECT_EQ(files::readFile(fits, 100)->size(), 100u);
  EXPECT_FALSE(files::readFile(fits, 99).has_value());
}

TEST(HostileFiles, SettingThatDoesNotLoadIsKeptAsideThenTheDefaultWritten) {
  TempDirs dirs;
  // Settings are stored under their hash, not their name, so the hash is needed to plant a bad
  // file where the setting will be looked for.
  const std::string playCount = loom::settings::settingTables().at("playCount").hash;
  const std::string sync = loom::settings::settingTables().at("sync").hash;
  ASSERT_TRUE(files::writeFile(TempDirs::docs(playCount), "garbage, not a table"));
  // The two settings fail in different ways: playCount is a regular file with unusable content,
  // while sync is not a file at all. Both must be moved aside before a default can be written in
  // their place.
  plant(Intruder::Folder, TempDirs::docs(sync));
  engine::LogCapture logs;
  loom::settings::checkSettingFile();

  const auto kept = asideCopies(playCount);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(files::readFile(TempDirs::docs(kept[0])), "garbage, not a table");
  EXPECT_TRUE(logs.contains("Setting playCount damaged, kept as " + kept[0]));
  EXPECT_EQ(asideCopies(sync).size(), 1u);
  // A value of 0 shows that the folder was moved away and a real file now stands under the same
  // name.
  EXPECT_EQ(loom::settings::getSettingValue("sync"), nlohmann::json(0));
  EXPECT_TRUE(loom::settings::getSettingValue("playCount").has_value());
  // A good file is never moved.
  loom::settings::checkSettingFile();
  EXPECT_EQ(asideCopies(playCount).size(), 1u);
}

TEST(HostileFiles, LocalUserFileThatIsAFifoIsKeptAsideWithoutHanging) {
  TempDirs dirs;
  plant(Intruder::Fifo, TempDirs::docs(loom::localData::LOCAL_USER_FILE));
  // The store has to look at the existing file before merging, so this call would hang on the FIFO
  // if it were opened blindly. The FIFO is moved aside and the value goes into a new table.
  EXPECT_TRUE(loom::localData::setLocalData({{"mainStoryProgress", 2}}));
  EXPECT_EQ(asideCopies(loom::localData::LOCAL_USER_FILE).size(), 1u);
  const auto stored = loom::loadsave::loadTable(loom::localData::LOCAL_USER_FILE);
  ASSERT_TRUE(stored.has_value());
  EXPECT_TRUE(stored->is_object());
}

TEST(HostileFiles, TableToolRefusesAFifoAndAFolder) {
  TempDirs dirs;
  const std::string tool = std::string(LOOM_TEST_BINARY_DIR) + "/tools/table/tenvra-table";
  for (const auto& [what, label] : kIntruders) {
    SCOPED_TRACE(label);
    // The path uses the enum's number because the label "too large" has a space, which would split
    // the unquoted shell command below.
    const std::string path = dirs.root() + "/table-" + std::to_string(static_cast<int>(what));
    plant(what, path);
    // Error output is joined to standard output so that the message can be found in run.out.
    const auto run = loomtest::runCommand(tool + " decode " + path + " 2>&1");
    EXPECT_EQ(run.code, 1) << run.out;
    EXPECT_NE(run.out.find("cannot read"), std::string::npos) << run.out;
  }
}

TEST(HostileFiles, StrayTemporariesOfEndedRunsAreRemoved) {
  TempDirs dirs;
  // A process that has ended: its pid stands for a run that was interrupted.
  const pid_t ended = ::fork();
  // _exit ends the child at once, without running exit handlers or flushing output buffers copied
  // from the test process.
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ::waitpid(ended, nullptr, 0);
  // The child has been reaped by now, so its pid does not even name a zombie, which a liveness
  // check would still find.
  const std::string gone = std::to_string(ended);
  const std::string mine = std::to_string(::getpid());
  const std::string docs = files::dirPath(engine::Dir::Documents);
  ASSERT_TRUE(files::makeDirs(docs + "/sub"));
  // Both forms carry a pid and a counter, as in ".tmp<pid>-3" and ".part-<pid>-12". The second
  // file lies in a subfolder, so the cleanup has to descend.
  const std::vector<std::string> stray = {"A1B2.tmp" + gone + "-3",
                                          "sub/x.ogg.part-" + gone + "-12"};
  // Near misses that must survive: a temporary of this live process, two names with no pid after
  // ".tmp", one with the ended pid but no counter, and an ordinary file.
  const std::vector<std::string> kept = {"A1B2.tmp" + mine + "-4", "notes.tmp", "a.tmp-1",
                                         "b.part-" + gone, "c.ogg"};
  for (const auto& name : stray) ASSERT_TRUE(files::writeFile(docs + "/" + name, "x"));
  for (const auto& name : kept) ASSERT_TRUE(files::writeFile(docs + "/" + name, "x"));
  EXPECT_EQ(files::removeStrayTemporaries(docs), 2);
  for (const auto& name : stray) EXPECT_FALSE(files::exists(docs + "/" + name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(files::exists(docs + "/" + name)) << name;
}

}  // namespace
