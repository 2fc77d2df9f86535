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

// False on an X server without a window manager (no _NET_SUPPORTING_WM_CHECK on the root):
// nobody there acts on a request for full screen, so the window keeps its size while SDL takes
// it for the desktop's, and the picture is drawn larger than the window.
bool xHasWindowManager(SDL_Window* window) {
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return true;
  void* x11 = SDL_LoadObject("libX11.so.6");
  if (!x11) return true;
  using InternAtom = unsigned long (*)(Display*, const char*, int);
  using GetProperty =
      int (*)(Display*, unsigned long, unsigned long, long, long, int, unsigned long,
              unsigned long*, int*, unsigned long*, unsigned long*, unsigned char**);
  using Free = int (*)(void*);
  using Root = unsigned long (*)(Display*);
  auto intern = reinterpret_cast<InternAtom>(SDL_LoadFunction(x11, "XInternAtom"));
  auto get = reinterpret_cast<GetProperty>(SDL_LoadFunction(x11, "XGetWindowProperty"));
  auto xfree = reinterpret_cast<Free>(SDL_LoadFunction(x11, "XFree"));
  auto root = reinterpret_cast<Root>(SDL_LoadFunction(x11, "XDefaultRootWindow"));
  bool found = true;
  if (intern && get && xfree && root) {
    Display* d = wm.info.x11.display;
    const unsigned long check = intern(d, "_NET_SUPPORTING_WM_CHECK", 1);
    unsigned long type = 0, items = 0, after = 0;
    int format = 0;
    unsigned char* data = nullptr;
    found = check != 0 &&
            get(d, root(d), check, 0, 1, 0, 0 /* AnyPropertyType */, &type, &format, &items, &after,
                &data) == 0 &&
            items > 0;
    if (data) xfree(data);
  }
  SDL_UnloadObject(x11);
  return found;
}

}  // namespace

bool displayHasGpu(SDL_Window* window) {
  return xServerHasGpu(window);
}

bool displayHasWindowManager(SDL_Window* window) {
  return xHasWindowManager(window);
}

bool hostPacesFrames() {
  return false;
}

// SDL 2 does not report the desktop device's buffering behind its own blocks; what remains is
// left to the player's sync calibration.
double hostOutputLatencyMs() {
  return 0.0;
}

}  // namespace engine
