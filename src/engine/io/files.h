// The four directories the game reads and writes. Paths are plain UTF-8 strings.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class Dir { Documents, Caches, Temporary, Resource };

struct DirConfig {
  std::string documents;
  std::string caches;
  std::string temporary;
  std::string resource;
};

// Defaults: documents $XDG_DATA_HOME/tenvra-loom (or ~/.local/share/tenvra-loom), caches
// $XDG_CACHE_HOME/tenvra-loom (or ~/.cache/tenvra-loom), temporary a per-user folder under the
// system temp, resources the folder "resources" next to the executable, else the build path.
DirConfig defaultDirs(const std::string& executablePath);
// --data-dir: documents, caches and temporary under `dataDir`.
DirConfig dataDirs(const std::string& dataDir, const DirConfig& base);

namespace files {

// Sets the directories (creating the writable ones). Call once at start-up; tests call it again.
void configure(const DirConfig& config);
const DirConfig& config();

// Full path of `name` inside `dir` (no check that it exists). `name` may contain "/".
std::string pathFor(std::string_view name, Dir dir = Dir::Documents);
const std::string& dirPath(Dir dir);

// Reads are bounded: nothing larger than this is loaded unless the caller asks for more.
inline constexpr std::size_t kDefaultReadLimit = 64u << 20;

bool exists(const std::string& path);
// True when `path` is a regular file (after links) that can be opened for reading; a folder,
// a FIFO or a device is not.
bool isReadableFile(const std::string& path);
// The whole file, binary-safe; absent when it is missing, unreadable, not a regular file (it
// is opened without blocking, so a FIFO cannot stall the caller) or larger than `maxBytes`.
std::optional<std::string> readFile(const std::string& path,
                                    std::size_t maxBytes = kDefaultReadLimit);
// The one way the game writes a file: a new temporary file in the same directory (created
// afresh, never through a link or anything else already standing at its name), flushed, then
// renamed over `path`. Whatever stood at `path` (a file, a symlink, a FIFO) is replaced, not
// written through, so a link's target is never touched and a FIFO cannot block the write.
bool writeFile(const std::string& path, std::string_view data);
// A file created for writing that did not exist before: nothing that stands at `path` already
// (a file, a dangling or live symlink, a FIFO) is opened. Null when it cannot be created.
std::FILE* createNewFile(const std::string& path);
// True for a single name inside a directory: not empty, no "/" or NUL, not "." or "..".
// Names that come from outside (catalogue ids, server data) must pass this before they are
// joined to a directory.
bool isPlainName(std::string_view name);
bool removeFile(const std::string& path);
// Names (not paths) of the entries directly inside a directory, sorted. Empty when missing.
std::vector<std::string> list(const std::string& dirPath);
// Deletes everything inside a directory but keeps the directory.
void clearDir(const std::string& dirPath);
bool makeDirs(const std::string& dirPath);

// True for the name of a temporary file of writeFile() or of a download in progress (see Http),
// and then `pid` is the process that made it.
bool isTemporaryName(std::string_view fileName, long& pid);
// Removes, under `dirPath` and its subfolders, the temporary files that processes no longer
// running left behind (an interrupted save or download). Returns how many went.
int removeStrayTemporaries(const std::string& dirPath);

}  // namespace files
}  // namespace engine
