#include <emscripten.h>

#include "engine/url_opener.h"

namespace engine {

// The page is the game: the address opens beside it, never in its place. With `noopener` the
// browser hands back no window, so a blocked pop-up cannot be told from an opened one.
bool systemOpenUrl(const std::string& url) {
  EM_ASM({ window.open(UTF8ToString($0), '_blank', 'noopener'); }, url.c_str());
  return true;
}

}  // namespace engine
