// The dialogue hand-over record (`sender`): what the story manager tells the dialogue scene.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace loom {

struct Sender {
  std::optional<std::string> chapter;  // chapter id, also the dialogue script's name
  std::optional<int> ep;               // episode number in that script
  std::optional<std::function<void()>> onCompleteBehavior;
};

}  // namespace loom
