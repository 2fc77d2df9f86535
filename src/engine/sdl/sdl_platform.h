// What the SDL backend does differently on the desktop and in the browser.
#pragma once

struct SDL_Window;

namespace engine {

// False when the window's display offers no GPU rendering, so the frame is better drawn in
// software than through a GL that rasterises on the CPU.
bool displayHasGpu(SDL_Window* window);

// False where nobody acts on a request for full screen (an X server without a window manager):
// the backend then makes full screen itself, a borderless window over the display.
bool displayHasWindowManager(SDL_Window* window);

// True when the host calls each frame at its own pace (the browser's animation frames): the
// backend must then never sleep waiting for the next frame.
bool hostPacesFrames();

// What the host adds, in ms, between the sound device taking a block and the ear hearing it
// (the browser's audio graph and its output); 0 where it is not known.
double hostOutputLatencyMs();

}  // namespace engine
