/*
 * Stores JSON tables as enciphered files, and picks the passphrase for each by its name. Tables
 * normally use the owner passphrase, which is read from the owner file on each call, while the
 * owner file itself uses the default one. A file that cannot be read or decoded comes back as
 * nullopt, and the caller may then have it moved aside.
 */
#include "storage/loadsave.h"

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <system_error>

#include "engine/log.h"
#include "storage/table_codec.h"

namespace loom::loadsave {
namespace {

// The owner file cannot be enciphered with the passphrase it holds, since reading it would need
// that passphrase first.
std::string passphraseFor(std::string_view name, bool isNotSecure) {
  if (isNotSecure || name == OWNER_FILE) return std::string(defaultPassphrase());
  return getOwner(false);
}

std::string checkedPath(std::string_view name, engine::Dir location, const char* error) {
  if (location == engine::Dir::Resource) throw InvalidLocation(error);
  return engine::files::pathFor(name, location);
}

}  // namespace

bool saveTable(const nlohmann::json& table, std::string_view name, engine::Dir location,
               bool isNotSecure) {
  const std::string path =
      checkedPath(name, location, "Attempted to save a table to an invalid location");
  if (engine::files::writeFile(path, encodeTable(table, passphraseFor(name, isNotSecure))))
    return true;
  engine::log("Cannot write table: " + std::string(name));
  return false;
}

std::optional<nlohmann::json> loadTable(std::string_view name, engine::Dir location,
                                        bool isNotSecure) {
  const std::string path =
      checkedPath(name, location, "Attempted to load a table from an invalid location");
  auto bytes = engine::files::readFile(path, kMaxTableBytes);
  if (!bytes) return std::nullopt;
  // Plain JSON is tried before any passphrase is fetched.
  if (auto plain = decodePlainTable(*bytes)) {
    // Left by an earlier build: encipher it now. Should that write fail, the table is still
    // the caller's and the plain file is migrated on a later load.
    saveTable(*plain, name, location, isNotSecure);
    return plain;
  }
  return decodeStored(*bytes, passphraseFor(name, isNotSecure));
}

void keepDamagedAside(std::string_view name, const std::string& what, engine::Dir location) {
  namespace fs = std::filesystem;
  const std::string path =
      checkedPath(name, location, "Attempted to move a table in an invalid location");
  struct stat st {};
  // lstat looks at the entry itself without opening it, so a FIFO cannot block here and a dangling
  // link still counts as present.
  if (::lstat(path.c_str(), &st) != 0) return;
  const std::string base = path + ".damaged-" + std::to_string(std::time(nullptr));
  std::string aside = base;
  std::error_code ec;
  // A rename could replace an existing file, so a second one in the same second gets "-2", the
  // next "-3".
  for (int n = 2; fs::exists(fs::symlink_status(aside, ec)); ++n)
    aside = base + "-" + std::to_string(n);
  fs::rename(path, aside, ec);
  if (ec)
    engine::log(what + " damaged and could not be kept: " + ec.message());
  else
    engine::log(what + " damaged, kept as " + fs::path(aside).filename().string());
}

bool setOwner(std::string_view owner) {
  // Rewrites the owner file alone; tables already stored keep the passphrase they were saved with.
  if (!saveTable({{"owner", std::string(owner)}}, OWNER_FILE)) return false;
  engine::log("Owner has been set.");
  return true;
}

std::string getOwner(bool isPure) {
  if (isPure) return std::string(defaultPassphrase());
  return ownerPassphraseFrom(engine::files::readFile(
      engine::files::pathFor(OWNER_FILE, engine::Dir::Documents), kMaxTableBytes));
}

}  // namespace loom::loadsave
