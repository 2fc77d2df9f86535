// `settingTables`: every persistent setting, its default and the file that holds it.
#pragma once

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace loom::settings {

struct SettingEntry {
  std::optional<nlohmann::json> defaultValue;  // absent: nothing is written until chosen
  std::string hash;                            // file name, 64 hex characters
};

// Keyed by the setting's name.
const std::map<std::string, SettingEntry, std::less<>>& settingTables();

}  // namespace loom::settings
