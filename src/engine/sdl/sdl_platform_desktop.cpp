#include <SDL.h>
#include <SDL_syswm.h>

#include <initializer_list>

#include "engine/sdl/sdl_platform.h"

namespace engine {
namespace {

// False when the window's X server offers no direct GPU rendering (no DRI and no vendor GLX,
// as with Xvfb): GL there would be Mesa on the CPU, and loading it costs tens of megabytes
// that stay after it is let go.
bool xServerHasGpu(SDL_Window* window) {
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return true;
  void* x11 = SDL_LoadObject("libX11.so.6");
  if (!x11) return true;
  using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
  auto query = reinterpret_cast<QueryExtension>(SDL_LoadFunction(x11, "XQueryExtension"));
  bool gpu = !query;
  for (const char* ext : {"DRI3", "DRI2", "NV-GLX"}) {
    int op = 0, event = 0, error = 0;
    if (query && query(wm.info.x11.display, ext, &op, &event, &error)) gpu = true;
  }
  SDL_UnloadObject(x11);
  return gpu;
}

}  // namespace

bool displayHasGpu(SDL_Window* window) {
  return xServerHasGpu(window);
}

bool hostPacesFrames() {
  return false;
}

}  // namespace engine
