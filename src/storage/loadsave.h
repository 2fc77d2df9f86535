// `loadsave`: the game's local data as small tables, one enciphered JSON table per file.
// Every call finishes its file work before it returns.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/io/files.h"
#include "storage/table_codec.h"

namespace loom::loadsave {

// Raised when a caller names the read-only resource directory: the game's one raised error.
class InvalidLocation : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Writes `table` under `name` (no extension) in `location`, replacing the old file atomically.
// False when the file cannot be written; the previous file is then left as it was.
// `isNotSecure` forces the default passphrase. Throws InvalidLocation for Dir::Resource.
bool saveTable(const nlohmann::json& table, std::string_view name,
               engine::Dir location = engine::Dir::Documents, bool isNotSecure = false);

// The table stored under `name`, or nullopt (missing, damaged, another passphrase, not a
// table). A plain JSON table left by an earlier build is enciphered in place on the way.
// Throws InvalidLocation for Dir::Resource.
std::optional<nlohmann::json> loadTable(std::string_view name,
                                        engine::Dir location = engine::Dir::Documents,
                                        bool isNotSecure = false);

// Moves a file that is there under `name` but does not load (damaged, a folder, a FIFO) aside
// to `name` + ".damaged-" + a time stamp, with a log line naming `what`, so whatever it held
// can still be recovered. Nothing happens when there is no such entry.
void keepDamagedAside(std::string_view name, const std::string& what,
                      engine::Dir location = engine::Dir::Documents);

// Stores `owner` as the owner passphrase in the owner file. False when it cannot be written.
bool setOwner(std::string_view owner);
// The default passphrase when `isPure`, else the owner passphrase (read from the owner file).
std::string getOwner(bool isPure = false);

}  // namespace loom::loadsave
