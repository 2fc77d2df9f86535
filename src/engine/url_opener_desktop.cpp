#include <spawn.h>

#include "engine/log.h"
#include "engine/url_opener.h"

extern char** environ;

namespace engine {

bool spawnDesktopOpener(const std::string& url) {
  // Not waited for: the game exits right after, and the opener is reparented and reaped.
  std::string program = "xdg-open";
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
  if (rc != 0) {
    log("Could not start xdg-open (error " + std::to_string(rc) + ")");
    return false;
  }
  return true;
}

bool systemOpenUrl(const std::string& url) {
  return spawnDesktopOpener(url);
}

}  // namespace engine
