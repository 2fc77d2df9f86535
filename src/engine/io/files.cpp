/*
 * Chooses the directories the game works in and does its file reading, writing and cleaning up.
 * The directory configuration is one shared object: configure() fills it, and dirPath() and
 * pathFor() read from it afterwards. Reads go through openRegular(), which checks the descriptor
 * it returns. Writes go to a fresh temporary name that carries the process id and are then
 * renamed, and removeStrayTemporaries() later uses that id to tell an abandoned file from one
 * still in use.
 */
#include "engine/io/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "build_settings.h"
#include "engine/io/persistence.h"

namespace fs = std::filesystem;

namespace engine {
namespace {

std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  // A variable that is set but empty counts as unset.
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
  // The user id keeps accounts that share one system temp folder apart.
  c.temporary = (fs::temp_directory_path() / ("tenvra-loom-" + std::to_string(getuid()))).string();
  std::error_code ec;
  // Resolves symlinks, so a binary started through a link still looks beside its real location.
  fs::path exe = fs::weakly_canonical(fs::path(executablePath), ec);
  // A build tree keeps them beside the binary; an installed game under share/ (XDG layout).
  const fs::path beside = exe.parent_path() / "resources";
  // For an executable /usr/bin/game this is /usr/share/tenvra-loom.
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
  // Starting from a copy keeps the resource directory of `base`; just the three writable ones are
  // replaced.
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

// The reference points into the shared configuration, so a later configure() changes what it
// reads.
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
  // Reached just for a value outside the enumerators.
  return current().documents;
}

std::string pathFor(std::string_view name, Dir dir) {
  return dirPath(dir) + "/" + std::string(name);
}

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

namespace {

// An open descriptor of a regular file, or -1. O_NONBLOCK keeps open() of a FIFO from waiting
// for a writer; the type is checked on the descriptor itself, so nothing can swap it between.
int openRegular(const std::string& path, struct stat& st) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool isReadableFile(const std::string& path) {
  struct stat st {};
  const int fd = openRegular(path, st);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::optional<std::string> readFile(const std::string& path, std::size_t maxBytes) {
  struct stat st {};
  const int fd = openRegular(path, st);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> result;
  if (static_cast<std::uint64_t>(st.st_size) <= maxBytes) {
    // One byte more than the bound allows shows a file that grew past it while being read.
    const std::size_t limit = maxBytes == SIZE_MAX ? maxBytes : maxBytes + 1;
    // The extra byte leaves room for the read that reports the end: a 100-byte file gets a
    // 101-byte buffer, so the next read returns 0 without the buffer growing first.
    std::string data(std::min<std::size_t>(limit, static_cast<std::size_t>(st.st_size) + 1), '\0');
    std::size_t got = 0;
    bool failed = false;
    for (;;) {
      if (got == data.size()) {
        // A buffer filled to the limit holds one byte more than `maxBytes`, and the check after
        // the loop then rejects it.
        if (data.size() >= limit) break;
        data.resize(std::min<std::size_t>(limit, data.size() + 64 * 1024));
      }
      const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
      // A signal interrupted the read before any data came; this is not a failure.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failed = true;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (!failed && got <= maxBytes) {
      data.resize(got);
      result = std::move(data);
    }
  }
  ::close(fd);
  return result;
}

std::FILE* createNewFile(const std::string& path) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "wb");
  // After a successful fdopen() the stream owns the descriptor; until then it must be closed by
  // hand.
  if (!f) ::close(fd);
  return f;
}

bool isPlainName(std::string_view name) {
  // The explicit length 2 makes the NUL part of the search set; without it the literal would end
  // at the slash.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool writeFile(const std::string& path, std::string_view data) {
  // The process id in the name separates processes and the counter separates calls within one, so
  // threads saving the same path do not share a temporary file.
  static std::atomic<unsigned> counter{0};
  fs::path target(path);
  std::error_code ec;
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  std::string tmp;
  FILE* f = nullptr;
  // A name taken by something else (left by another run, or put there) is passed over.
  for (int attempt = 0; attempt < 8 && !f; ++attempt) {
    tmp = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    f = createNewFile(tmp);
  }
  if (!f) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // `ok` stands last in these steps so that each call still runs after an earlier failure; the
  // stream must be closed in any case. The data is synced before the rename, so that the final
  // name does not come to stand for contents not yet on disk.
  ok = (std::fflush(f) == 0) && ok;
  ok = (fsync(fileno(f)) == 0) && ok;
  ok = (std::fclose(f) == 0) && ok;
  // rename() replaces the name itself: a symlink there is not followed, a FIFO is not opened.
  if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(tmp.c_str());
  if (ok) persistSoon();
  return ok;
}

bool removeFile(const std::string& path) {
  std::error_code ec;
  // False both when nothing was there and when removal failed.
  const bool removed = fs::remove(path, ec);
  if (removed) persistSoon();
  return removed;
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
  persistSoon();
}

namespace {

// "<digits>-<digits>" at the end of `name`, after `marker`; the first number is the pid.
bool endsWithPidAndCounter(std::string_view name, std::string_view marker, long& pid) {
  // With ".tmp", "save.dat.tmp123-4" leaves "123-4" and sets pid to 123. The last marker counts,
  // and a name that begins with it is refused because no target name precedes it.
  const std::size_t at = name.rfind(marker);
  if (at == std::string_view::npos || at == 0) return false;
  const std::string_view rest = name.substr(at + marker.size());
  const std::size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size()) return false;
  auto digits = [](std::string_view d) {
    return !d.empty() &&
           std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1))) return false;
  // Nine digits at most, 999999999, fit even a 32-bit long, so std::stol cannot throw.
  if (dash > 9) return false;
  pid = std::stol(std::string(rest.substr(0, dash)));
  return true;
}

}  // namespace

bool isTemporaryName(std::string_view name, long& pid) {
  // The second marker includes its own dash, so "a.bin.part-77-3" leaves "77-3" and is parsed the
  // same way.
  return endsWithPidAndCounter(name, ".tmp", pid) || endsWithPidAndCounter(name, ".part-", pid);
}

int removeStrayTemporaries(const std::string& dir) {
  int removed = 0;
  std::error_code ec;
  // Collected during the walk and removed after it, so the tree does not change under the
  // iterator.
  std::vector<fs::path> stray;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    long pid = 0;
    if (!it->is_regular_file(ec) || !isTemporaryName(it->path().filename().string(), pid)) continue;
    // Another running instance's file is still being written.
    const bool running = pid == ::getpid() ||
                         (pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM));
    // kill() with signal 0 sends nothing and just tests whether the process exists; EPERM means it
    // does, under another user. A pid since reused by another program also keeps its file.
    if (!running) stray.push_back(it->path());
  }
  for (const fs::path& p : stray) {
    if (fs::remove(p, ec)) ++removed;
  }
  return removed;
}

bool makeDirs(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  // Asks for the end state, because create_directories() also returns false when the directory
  // already exists.
  return fs::is_directory(dir, ec);
}

}  // namespace files
}  // namespace engine
