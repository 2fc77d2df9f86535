// The local user file: best records ("PlayData") and story progress ("StoryProgress"), read and
// written through slots (storage/slot.h). Loaded and saved whole on every call.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "storage/slot.h"

namespace loom::localData {

inline constexpr const char* LOCAL_USER_FILE = "F1319636050392089F6CEBEA5D36FFD15495F1DB";

// Merges `valueTable` into the file and saves it. False when the file could not be written.
bool setLocalData(const nlohmann::json& valueTable);
// The value at the path that `valueTable` marks with true, or nullopt.
std::optional<nlohmann::json> getLocalData(const nlohmann::json& valueTable);
// A new local user record, saved over any file.
nlohmann::json createLocalID();

// Where "New User Account Detected." goes: the server client installs its log sender here.
void setServerLogSender(std::function<void(const std::string&)> sender);

}  // namespace loom::localData
