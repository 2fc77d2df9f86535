// What a backend gives the engine: a clock, input, and a place to draw.
#pragma once

#include <string>
#include <vector>

#include "engine/frame_stats.h"
#include "engine/input.h"
#include "engine/node.h"

namespace engine {

struct WindowConfig {
  std::string title = "Tenvra Loom";
  bool fullscreen = true;
};

struct BackendEvents {
  std::vector<RawTouch> touches;
  std::vector<KeyEvent> keys;
  std::vector<WheelEvent> wheels;
  bool quit = false;
  bool focusLost = false;           // the window stopped receiving the keyboard
  unsigned audioDeviceRemoved = 0;  // id of an output device that went away, 0 for none
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Advances to the next frame and returns its clock (ms since start).
  virtual double beginFrame() = 0;
  // The clock at this moment, which moves on within a frame while work is done (a window's real
  // time); headless it is the frame's clock plus any time spent on purpose.
  virtual double currentTime() const = 0;
  // Input that arrived before the frame whose clock is `now`.
  virtual BackendEvents pollEvents(double now) = 0;
  // Draws the tree if this backend shows frames (headless does on request only).
  virtual void present(const Node& stage) = 0;
  // Renders the tree offscreen and writes a PNG of the logical screen.
  virtual bool screenshot(const Node& stage, const std::string& path) = 0;
  // Renders one subtree into a picture the size of its bounds: JPEG when `path` ends in
  // ".jpg", PNG otherwise.
  virtual bool capture(const Node& node, const std::string& path) = 0;
  // Puts text on the system clipboard; false when there is none to put it on.
  virtual bool setClipboardText(const std::string& text) = 0;
  virtual void setWindow(const WindowConfig&) {}
  virtual bool isHeadless() const = 0;
  // True when the clock moves exactly one frame per frame, whatever the frame really took:
  // always headless, and in a window run with a fixed step.
  virtual bool fixedStep() const { return isHeadless(); }
  // What the last present() did (draw calls, textures, time spent presenting).
  virtual RenderCounts lastRenderCounts() const { return {}; }
};

}  // namespace engine
