#include <SDL.h>
#include <emscripten.h>

#include <initializer_list>

#include "engine/sdl/sdl_platform.h"

namespace engine {

// The page's canvas draws through WebGL, which the browser runs on whatever the device has.
bool displayHasGpu(SDL_Window*) {
  return true;
}

bool hostPacesFrames() {
  return true;
}

}  // namespace engine

// The page calls this when the browser's back (its history) is used: the game hears the
// hardware back key, pressed and let go, like any other key.
extern "C" EMSCRIPTEN_KEEPALIVE void loom_press_back() {
  for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = SDLK_AC_BACK;
    e.key.keysym.scancode = SDL_SCANCODE_AC_BACK;
    SDL_PushEvent(&e);
  }
}
