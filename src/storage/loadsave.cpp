#include "storage/loadsave.h"

#include "engine/log.h"
#include "storage/table_codec.h"

namespace loom::loadsave {
namespace {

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
  auto bytes = engine::files::readFile(path);
  if (!bytes) return std::nullopt;
  if (auto plain = decodePlainTable(*bytes)) {
    // Left by an earlier build: encipher it now. Should that write fail, the table is still
    // the caller's and the plain file is migrated on a later load.
    saveTable(*plain, name, location, isNotSecure);
    return plain;
  }
  return decodeStored(*bytes, passphraseFor(name, isNotSecure));
}

bool setOwner(std::string_view owner) {
  if (!saveTable({{"owner", std::string(owner)}}, OWNER_FILE)) return false;
  engine::log("Owner has been set.");
  return true;
}

std::string getOwner(bool isPure) {
  if (isPure) return std::string(defaultPassphrase());
  return ownerPassphraseFrom(
      engine::files::readFile(engine::files::pathFor(OWNER_FILE, engine::Dir::Documents)));
}

}  // namespace loom::loadsave
