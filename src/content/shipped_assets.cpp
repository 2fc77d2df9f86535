/*
 * Deciphers a shipped asset into a plain copy on disk and opens a stream on that copy, and empties
 * the directory such copies live in. The two functions meet only in the caches directory: once it
 * is cleared, nothing there can be read until it is deciphered again.
 */
#include "content/shipped_assets.h"

#include <filesystem>
#include <system_error>

#include "build_settings.h"
#include "engine/io/cipher.h"
#include "engine/io/files.h"
#include "engine/log.h"

namespace loom::resourceManager {

std::ifstream decryptResourceFile(const std::string& filename, const std::string& outputName) {
  namespace files = engine::files;
  std::string plain;
  const std::string source = files::pathFor(filename, engine::Dir::Resource);
  if (auto cipherText = files::readFile(source)) {
    if (auto deciphered = engine::cipher::decrypt(*cipherText, build_settings::kResourcePassphrase))
      plain = std::move(*deciphered);
    else
      engine::log("Cannot decipher: " + filename);
  } else {
    engine::log("File not exists: " + filename);
  }
  const std::string copy = files::pathFor(outputName, engine::Dir::Caches);
  if (!files::writeFile(copy, plain)) return std::ifstream();
  return std::ifstream(copy, std::ios::binary);
}

void clearCaches() {
  namespace fs = std::filesystem;
  const std::string& dir = engine::files::dirPath(engine::Dir::Caches);
  engine::log("Clear Cached File..");
  for (const std::string& name : engine::files::list(dir)) {
    // With an error_code, remove_all reports a file system failure through it instead of throwing,
    // so one entry that resists does not stop the loop.
    std::error_code ec;
    fs::remove_all(fs::path(dir) / name, ec);
    engine::log("file .. " + name + " removed.");
  }
}

}  // namespace loom::resourceManager
