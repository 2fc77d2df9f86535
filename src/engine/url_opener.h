// Opening an address outside the game (the store page): the desktop's URL opener, started
// without a shell so the address is one argument and nothing in it is ever run as a command.
#pragma once

#include <functional>
#include <string>

namespace engine {

using UrlOpener = std::function<bool(const std::string& url)>;

// Opens an http or https address with the current opener; false when it could not be
// started (or the address has another scheme). Returns at once, never waits for the browser.
bool openUrl(const std::string& url);

// Replaces the opener (the headless backend logs instead; tests record). Empty restores the
// desktop one.
void setUrlOpener(UrlOpener opener);

// The platform's own opener: a new browser tab on the web, xdg-open on the desktop.
bool systemOpenUrl(const std::string& url);

// The desktop opener: xdg-open with the address as its only argument, not waited for.
bool spawnDesktopOpener(const std::string& url);

}  // namespace engine
