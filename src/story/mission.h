// The records the story manager hands to the next story scene: `mission` for the mission screen
// and the result screen's mission outcome, `sender` for the dialogue scene.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace loom {

struct Mission {
  std::optional<nlohmann::json> chapterTable;  // the chapter list's mission entry
  std::optional<std::string> chapterName;      // chapter id, also the text asset's name
  std::optional<std::string> chapterDisplayName;
  std::optional<int> index;  // story index of the entry
};

struct Sender {
  std::optional<std::string> chapter;  // chapter id, also the dialogue script's name
  std::optional<int> ep;
  std::optional<std::function<void()>> onCompleteBehavior;
};

}  // namespace loom
