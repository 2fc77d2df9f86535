#include "engine/io/files.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "build_settings.h"

namespace fs = std::filesystem;

namespace engine {
namespace {

std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : fallback;
}

std::string home() {
  return envOr("HOME", fs::temp_directory_path().string());
}

DirConfig& current() {
  static DirConfig c;
  return c;
}

}  // namespace

DirConfig defaultDirs(const std::string& executablePath) {
  DirConfig c;
  c.documents = envOr("XDG_DATA_HOME", home() + "/.local/share") + "/tenvra-loom";
  c.caches = envOr("XDG_CACHE_HOME", home() + "/.cache") + "/tenvra-loom";
  c.temporary = (fs::temp_directory_path() / ("tenvra-loom-" + std::to_string(getuid()))).string();
  std::error_code ec;
  fs::path exe = fs::weakly_canonical(fs::path(executablePath), ec);
  // A build tree keeps them beside the binary; an installed game under share/ (XDG layout).
  const fs::path beside = exe.parent_path() / "resources";
  const fs::path installed = exe.parent_path().parent_path() / "share" / "tenvra-loom";
  if (fs::is_directory(beside, ec))
    c.resource = beside.string();
  else if (fs::is_directory(installed / "res", ec))
    c.resource = installed.string();
  else
    c.resource = build_settings::kResourceDir;
  return c;
}

DirConfig dataDirs(const std::string& dataDir, const DirConfig& base) {
  DirConfig c = base;
  c.documents = dataDir + "/documents";
  c.caches = dataDir + "/caches";
  c.temporary = dataDir + "/temporary";
  return c;
}

namespace files {

void configure(const DirConfig& config) {
  current() = config;
  makeDirs(config.documents);
  makeDirs(config.caches);
  makeDirs(config.temporary);
}

const DirConfig& config() {
  return current();
}

const std::string& dirPath(Dir dir) {
  switch (dir) {
    case Dir::Documents:
      return current().documents;
    case Dir::Caches:
      return current().caches;
    case Dir::Temporary:
      return current().temporary;
    case Dir::Resource:
      return current().resource;
  }
  return current().documents;
}

std::string pathFor(std::string_view name, Dir dir) {
  return dirPath(dir) + "/" + std::string(name);
}

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  std::streamoff size = in.tellg();
  if (size < 0) return std::nullopt;
  std::string data(static_cast<size_t>(size), '\0');
  in.seekg(0);
  if (size > 0 && !in.read(data.data(), size)) return std::nullopt;
  return data;
}

bool writeFile(const std::string& path, std::string_view data) {
  static std::atomic<unsigned> counter{0};
  fs::path target(path);
  std::error_code ec;
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  std::string tmp = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  ok = (std::fflush(f) == 0) && ok;
  ok = (fsync(fileno(f)) == 0) && ok;
  ok = (std::fclose(f) == 0) && ok;
  if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(tmp.c_str());
  return ok;
}

bool removeFile(const std::string& path) {
  std::error_code ec;
  return fs::remove(path, ec);
}

std::vector<std::string> list(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void clearDir(const std::string& dir) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    fs::remove_all(it->path(), ec);
}

bool makeDirs(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  return fs::is_directory(dir, ec);
}

}  // namespace files
}  // namespace engine
