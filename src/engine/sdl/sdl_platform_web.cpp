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

// SDL plays through the page's AudioContext: its own processing and the output behind it come
// on top of SDL's blocks. Browsers that do not report outputLatency give only baseLatency.
double hostOutputLatencyMs() {
  return EM_ASM_DOUBLE({
    var sdl = Module['SDL2'];
    var c = sdl && sdl.audioContext;
    if (!c) return 0;
    var seconds = (c.baseLatency || 0) + (c.outputLatency || 0);
    return isFinite(seconds) && seconds > 0 ? seconds * 1000 : 0;
  });
}

// The browser grants full screen itself.
bool displayHasWindowManager(SDL_Window*) {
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
