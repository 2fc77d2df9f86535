/*
 * Exercises the file helpers and the choice of directories against a real file system. Tests that
 * touch the disk create a TempDirs object before asking for a path, and expect documents, caches
 * and resource to lie under its root. ScopedEnv changes environment variables around the calls to
 * defaultDirs that depend on them. The remaining tests compare computed paths or names and need no
 * files.
 */
#include "engine/io/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
  // Keeps the bare name pointer, so the name must outlive the object; the tests pass literals. The
  // environment belongs to the whole process, so no other thread should use it meanwhile.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before the change, because setenv or unsetenv may invalidate the
    // pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    // A null value means unset, while "" sets the variable to empty; the tests need both cases.
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // An empty old_ means the variable did not exist before, so it is removed again rather than left
  // as an empty string.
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
  // Without a second argument the path falls under documents.
  EXPECT_EQ(files::pathFor("odb"), dirs.root() + "/documents/odb");
  EXPECT_EQ(files::pathFor("x", Dir::Resource), dirs.root() + "/resource/x");

  // Written out of order, so that the listing below shows that list() sorts.
  for (const char* name : {"c", "a", "b"})
    ASSERT_TRUE(files::writeFile(files::pathFor(name), name));
  // Nobody created "sub" before: writeFile makes the missing parent. The listing then names "sub"
  // but not what is inside it.
  ASSERT_TRUE(files::writeFile(files::pathFor("sub/inner"), "deep"));
  EXPECT_EQ(files::list(files::dirPath(Dir::Documents)),
            (std::vector<std::string>{"a", "b", "c", "sub"}));
  EXPECT_TRUE(files::list(dirs.root() + "/missing").empty());

  ASSERT_TRUE(files::writeFile(files::pathFor("a"), "replaced"));
  EXPECT_EQ(files::readFile(files::pathFor("a")), "replaced");
  EXPECT_TRUE(files::removeFile(files::pathFor("b")));
  // The second removal finds nothing and reports false.
  EXPECT_FALSE(files::removeFile(files::pathFor("b")));
  EXPECT_FALSE(files::exists(files::pathFor("b")));
  // An absent file gives no value at all, which differs from the empty string of an empty file.
  EXPECT_FALSE(files::readFile(files::pathFor("b")));
  // Writes leave no temporary files behind.
  EXPECT_EQ(files::list(files::dirPath(Dir::Documents)),
            (std::vector<std::string>{"a", "c", "sub"}));
}

TEST(Files, ClearDirEmptiesButKeepsTheDirectory) {
  loom::test::TempDirs dirs;
  const std::string caches = files::dirPath(Dir::Caches);
  ASSERT_TRUE(files::writeFile(files::pathFor("one", Dir::Caches), "1"));
  // A nested file makes clearDir remove a whole subtree, not just plain files.
  ASSERT_TRUE(files::writeFile(files::pathFor("nested/two", Dir::Caches), "2"));
  files::clearDir(caches);
  EXPECT_TRUE(fs::is_directory(caches));
  EXPECT_TRUE(files::list(caches).empty());
  files::clearDir(dirs.root() + "/missing");  // no throw, nothing happens
}

TEST(Files, BinaryContentSurvives) {
  loom::test::TempDirs dirs;
  // The explicit length 6 is needed: without it the string would end at the zero byte it starts
  // with.
  const std::string bytes("\0\xff\x01\n\r\0", 6);
  ASSERT_TRUE(files::writeFile(files::pathFor("bin"), bytes));
  EXPECT_EQ(files::readFile(files::pathFor("bin")), bytes);
}

TEST(Files, DefaultDirsFollowXdgAndHome) {
  {
    ScopedEnv data("XDG_DATA_HOME", "/x/data");
    ScopedEnv cache("XDG_CACHE_HOME", "/x/cache");
    // The last part of the executable's path becomes the directory name under both XDG roots.
    DirConfig c = defaultDirs("/nowhere/bin/tenvra-loom");
    EXPECT_EQ(c.documents, "/x/data/tenvra-loom");
    EXPECT_EQ(c.caches, "/x/cache/tenvra-loom");
    EXPECT_NE(c.temporary.find("tenvra-loom-"), std::string::npos);
    EXPECT_FALSE(c.resource.empty());
  }
  {
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    // An empty variable counts as unset, so caches fall back to .cache under HOME just as
    // documents fall back to .local/share.
    ScopedEnv cache("XDG_CACHE_HOME", "");
    ScopedEnv home("HOME", "/home/player");
    DirConfig c = defaultDirs("/nowhere/bin/tenvra-loom");
    EXPECT_EQ(c.documents, "/home/player/.local/share/tenvra-loom");
    EXPECT_EQ(c.caches, "/home/player/.cache/tenvra-loom");
  }
}

TEST(Files, ResourcesBesideTheExecutableWin) {
  loom::test::TempDirs dirs;
  // The directory must exist before defaultDirs is called, since its presence beside the
  // executable decides the resource path.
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

// Whatever stands at a name is replaced, never written through: a link's target stays as it
// was, a dangling link creates nothing where it points, a FIFO neither blocks nor is fed.
TEST(Files, WritesReplaceWhatStandsAtTheNameWithoutFollowingIt) {
  loom::test::TempDirs dirs;
  const std::string outside = dirs.root() + "/outside";
  ASSERT_TRUE(files::writeFile(outside, "precious"));
  const std::string link = files::pathFor("link.jpg");
  const std::string dangling = files::pathFor("dangling.jpg");
  const std::string fifo = files::pathFor("fifo.jpg");
  fs::create_symlink(outside, link);
  fs::create_symlink(dirs.root() + "/created-outside", dangling);
  // Opening a FIFO for writing normally blocks until a reader comes, so a write that went through
  // the name would hang here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {link, dangling, fifo}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(files::writeFile(path, "picture"));
    // symlink_status looks at the name itself; following it would also accept a link to a regular
    // file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    EXPECT_EQ(files::readFile(path), "picture");
  }
  EXPECT_EQ(files::readFile(outside), "precious");
  EXPECT_FALSE(fs::exists(dirs.root() + "/created-outside"));
  // A new file is never opened through a name that is taken, even by a dangling link.
  EXPECT_EQ(files::createNewFile(link), nullptr);
  // By now "link.jpg" is a regular file, so a fresh dangling link is made to cover that case too.
  fs::create_symlink(dirs.root() + "/created-outside", files::pathFor("taken"));
  EXPECT_EQ(files::createNewFile(files::pathFor("taken")), nullptr);
  EXPECT_FALSE(fs::exists(dirs.root() + "/created-outside"));
}

TEST(Files, PlainNamesHaveNoPathParts) {
  // Dots alone do not disqualify a name: "..a" is plain, while exactly "." and ".." are not.
  for (const char* name : {"startingpoint_J.jpg", "odb", "a.b", "..a", "share.jpg"})
    EXPECT_TRUE(files::isPlainName(name)) << name;
  // string_view with length 3 keeps the zero byte inside "a\0b", which a plain C string would cut
  // to the valid name "a".
  for (std::string_view name : {std::string_view(""), std::string_view("."), std::string_view(".."),
                                std::string_view("../odb"), std::string_view("a/b"),
                                std::string_view("/etc/passwd"), std::string_view("a\0b", 3)})
    EXPECT_FALSE(files::isPlainName(name)) << name;
}

}  // namespace
}  // namespace engine
