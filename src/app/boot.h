// Start-up: builds gameContext and its services in a fixed order, then enters the first scene.
#pragma once

#include <optional>
#include <string>

namespace loom {

struct BootConfig {
  // Run-configuration overrides of the build settings.
  std::optional<std::string> serverAddress;
  std::optional<int> serverPort;
  std::optional<std::string> resourceServer;
  bool windowed = false;  // desktop builds run full screen unless asked
  // Enter this scene instead of the boot decision's (development).
  std::optional<std::string> firstScene;
};

// Runs the start-up steps; returns the name of the scene entered.
std::string startUp(const BootConfig& config = {});

class Station;
class Rankings;
// gameContext's server client (set by start-up).
Station& station();
bool hasStation();
// The online boards over that client (set with it); usable whenever hasStation() is.
Rankings& rankings();

}  // namespace loom
