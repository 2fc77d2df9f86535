// A fresh set of game directories under the system temp folder, removed again at the end.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/io/files.h"

namespace loom::test {

class TempDirs {
 public:
  TempDirs() {
    std::string pattern = (std::filesystem::temp_directory_path() / "loom-test-XXXXXX").string();
    root_ = mkdtemp(pattern.data()) ? pattern : std::string();
    engine::DirConfig c{root_ + "/documents", root_ + "/caches", root_ + "/temporary",
                        root_ + "/resource"};
    std::filesystem::create_directories(c.resource);
    engine::files::configure(c);
  }
  ~TempDirs() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempDirs(const TempDirs&) = delete;
  TempDirs& operator=(const TempDirs&) = delete;

  const std::string& root() const { return root_; }
  static std::string docs(const std::string& name) { return engine::files::pathFor(name); }

 private:
  std::string root_;
};

// Runs a shell command; its exit status.
inline int run(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace loom::test
