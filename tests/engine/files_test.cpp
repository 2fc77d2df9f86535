#include "engine/io/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "storage/temp_dirs.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Files, DirectoriesPathsAndListing) {
  loom::test::TempDirs dirs;
  for (Dir d : {Dir::Documents, Dir::Caches, Dir::Temporary})
    EXPECT_TRUE(fs::is_directory(files::dirPath(d)));
  EXPECT_EQ(files::pathFor("a/b.txt", Dir::Caches), dirs.root() + "/caches/a/b.txt");
  EXPECT_EQ(files::pathFor("odb"), dirs.root() + "/documents/odb");
  EXPECT_EQ(files::pathFor("x", Dir::Resource), dirs.root() + "/resource/x");

  for (const char* name : {"c", "a", "b"})
    ASSERT_TRUE(files::writeFile(files::pathFor(name), name));
  ASSERT_TRUE(files::writeFile(files::pathFor("sub/inner"), "deep"));
  EXPECT_EQ(files::list(files::dirPath(Dir::Documents)),
            (std::vector<std::string>{"a", "b", "c", "sub"}));
  EXPECT_TRUE(files::list(dirs.root() + "/missing").empty());

  ASSERT_TRUE(files::writeFile(files::pathFor("a"), "replaced"));
  EXPECT_EQ(files::readFile(files::pathFor("a")), "replaced");
  EXPECT_TRUE(files::removeFile(files::pathFor("b")));
  EXPECT_FALSE(files::removeFile(files::pathFor("b")));
  EXPECT_FALSE(files::exists(files::pathFor("b")));
  EXPECT_FALSE(files::readFile(files::pathFor("b")));
  // Writes leave no temporary files behind.
  EXPECT_EQ(files::list(files::dirPath(Dir::Documents)),
            (std::vector<std::string>{"a", "c", "sub"}));
}

TEST(Files, ClearDirEmptiesButKeepsTheDirectory) {
  loom::test::TempDirs dirs;
  const std::string caches = files::dirPath(Dir::Caches);
  ASSERT_TRUE(files::writeFile(files::pathFor("one", Dir::Caches), "1"));
  ASSERT_TRUE(files::writeFile(files::pathFor("nested/two", Dir::Caches), "2"));
  files::clearDir(caches);
  EXPECT_TRUE(fs::is_directory(caches));
  EXPECT_TRUE(files::list(caches).empty());
  files::clearDir(dirs.root() + "/missing");  // no throw, nothing happens
}

TEST(Files, BinaryContentSurvives) {
  loom::test::TempDirs dirs;
  const std::string bytes("\0\xff\x01\n\r\0", 6);
  ASSERT_TRUE(files::writeFile(files::pathFor("bin"), bytes));
  EXPECT_EQ(files::readFile(files::pathFor("bin")), bytes);
}

TEST(Files, DefaultDirsFollowXdgAndHome) {
  {
    ScopedEnv data("XDG_DATA_HOME", "/x/data");
    ScopedEnv cache("XDG_CACHE_HOME", "/x/cache");
    DirConfig c = defaultDirs("/nowhere/bin/tenvra-loom");
    EXPECT_EQ(c.documents, "/x/data/tenvra-loom");
    EXPECT_EQ(c.caches, "/x/cache/tenvra-loom");
    EXPECT_NE(c.temporary.find("tenvra-loom-"), std::string::npos);
    EXPECT_FALSE(c.resource.empty());
  }
  {
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    ScopedEnv cache("XDG_CACHE_HOME", "");
    ScopedEnv home("HOME", "/home/player");
    DirConfig c = defaultDirs("/nowhere/bin/tenvra-loom");
    EXPECT_EQ(c.documents, "/home/player/.local/share/tenvra-loom");
    EXPECT_EQ(c.caches, "/home/player/.cache/tenvra-loom");
  }
}

TEST(Files, ResourcesBesideTheExecutableWin) {
  loom::test::TempDirs dirs;
  fs::create_directories(dirs.root() + "/bin/resources");
  EXPECT_EQ(defaultDirs(dirs.root() + "/bin/tenvra-loom").resource,
            fs::weakly_canonical(dirs.root() + "/bin/resources").string());
}

TEST(Files, DataDirsMoveTheWritablePlacesOnly) {
  DirConfig base{"/d", "/c", "/t", "/r"};
  DirConfig c = dataDirs("/play", base);
  EXPECT_EQ(c.documents, "/play/documents");
  EXPECT_EQ(c.caches, "/play/caches");
  EXPECT_EQ(c.temporary, "/play/temporary");
  EXPECT_EQ(c.resource, "/r");
}

}  // namespace
}  // namespace engine
