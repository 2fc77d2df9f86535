// The operations on settings and marker files that `gameContext` offers.
// Nothing is held in memory: every call goes to the setting's file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "storage/setting_tables.h"

namespace loom::settings {

// The stored value, or nullopt when `prop` has no entry, its file does not load or the record
// holds no value.
std::optional<nlohmann::json> getSettingValue(std::string_view prop);
// Stores `value` (nullopt removes it) and gives it back; nullopt when `prop` has no entry or
// the file could not be written. No bounds are applied.
std::optional<nlohmann::json> setSettingValue(std::string_view prop,
                                              std::optional<nlohmann::json> value);
// Writes the default of every setting that reads as absent. Run once at start-up.
void checkSettingFile();

// Marker files: their existence alone records an event.
bool createDocFile(std::string_view name);
bool isDocExists(std::string_view name);

// Milliseconds since the app started, stamped into marker files. The app installs its clock;
// until then a steady clock from the first call is used.
void setClock(std::function<std::int64_t()> millisecondsSinceStart);

}  // namespace loom::settings
