#include "engine/url_opener.h"

#include <spawn.h>

#include "engine/log.h"

extern char** environ;

namespace engine {
namespace {

UrlOpener& opener() {
  static UrlOpener o;
  return o;
}

bool webAddress(const std::string& url) {
  return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
}

}  // namespace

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

bool openUrl(const std::string& url) {
  if (!webAddress(url)) {
    log("Not a web address: " + url);
    return false;
  }
  log("Open URL: " + url);
  if (opener()) return opener()(url);
  return spawnDesktopOpener(url);
}

void setUrlOpener(UrlOpener o) {
  opener() = std::move(o);
}

}  // namespace engine
