/*
 * Runs the game in an SDL window: it picks a renderer, keeps the frame clock, turns SDL events
 * into touches and keys in logical screen units, and draws the node tree. A frame runs as
 * beginFrame, then pollEvents with the clock it returned, then present. Scripted input joins that
 * path as real SDL events, so it passes through the same translation as a device. A non-null
 * frame_ marks software drawing: the tree goes into that surface, present scales it into the
 * window, and mouse positions are mapped by hand. Otherwise SDL's logical size does both jobs.
 */
#include "engine/sdl/sdl_backend.h"

#include <chrono>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/sdl/sdl_assets.h"
#include "engine/sdl/sdl_platform.h"
#include "engine/sdl/tree_renderer.h"

namespace engine {

namespace {
// Mouse and finger touches share one id space. The offset keeps them apart: SDL finger 1 is
// reported as 1001, while the mouse stays 1.
constexpr int64_t kMouseTouchId = 1;
constexpr int64_t kFingerBase = 1000;

// True when the renderer's GL is a rasteriser on the CPU (Mesa's llvmpipe or softpipe).
bool drawsOnCpu(SDL_Renderer* renderer) {
  // Needs a renderer that has just been created, because glGetString answers for the GL context
  // that is current. Each lookup that fails counts as not drawing on the CPU, which keeps the
  // accelerated renderer.
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
  // A prefix test, so opengl, opengles and opengles2 all go on to the GL query.
  if (std::string(info.name).rfind("opengl", 0) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!getString) return false;
  const unsigned char* name = getString(0x1F01);  // GL_RENDERER
  if (!name) return false;
  const std::string s(reinterpret_cast<const char*>(name));
  for (const char* cpu : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
    if (s.find(cpu) != std::string::npos) return true;
  return false;
}

}  // namespace

// Gives the game's name for a key code. Three keys have fixed names and the rest are SDL's names
// in lower case, so "Space" becomes "space". A key SDL cannot name gives an empty string. key()
// maps the same three names back, so the two lists must stay in step.
std::string keyNameFor(int code) {
  switch (code) {
    case SDLK_AC_BACK:
      return "back";
    case SDLK_RETURN:
      return "enter";
    case SDLK_BACKSPACE:
      return "deleteBack";
    default:
      break;
  }
  std::string name = SDL_GetKeyName(static_cast<SDL_Keycode>(code));
  // The cast to unsigned char matters for names with UTF-8 bytes above 127: tolower is undefined
  // for negative values.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name;
}

// Each early return leaves renderer_ or tree_ null. Callers learn of a failed start from ok(), and
// present() does nothing without a tree.
SdlBackend::SdlBackend(SdlOptions options) : options_(options) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    log(std::string("Video init failed: ") + SDL_GetError());
    return;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // fingers arrive as fingers only
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  assets_ = std::make_unique<SdlAssets>();
  assets_->setDefaultFont(findSystemCjkFont());

  if (!createWindow()) return;
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool dummy = driver && std::string(driver) == "dummy";
  const char* wanted = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  // Decided before any renderer exists, so that GL is not loaded on a display that cannot use it.
  const bool software = (wanted && std::string(wanted) == "software") || !displayHasGpu(window_);
  if (!dummy && !software) {
    // A fixed step asks for no vsync, since waiting for the display would slow a scripted run.
    renderer_ = SDL_CreateRenderer(
        window_, -1,
        SDL_RENDERER_ACCELERATED | (options_.fixedStep ? 0 : SDL_RENDERER_PRESENTVSYNC));
    if (renderer_ && drawsOnCpu(renderer_)) {
      // A GL that rasterises on the CPU (Mesa without a GPU, as under Xvfb) costs a JIT
      // compiler in memory and several cores; drawing the screen in software ourselves is
      // cheaper on both counts.
      log("Renderer: software GL; drawing the screen in software instead");
      SDL_DestroyRenderer(renderer_);
      renderer_ = nullptr;
      // The window goes too, not just the renderer: SDL does not allow a window surface to be
      // combined with the rendering API on the same window, and the software path needs that
      // surface.
      SDL_DestroyWindow(window_);
      window_ = nullptr;
      if (!createWindow()) return;
    }
  }
  // Reached with no renderer in three cases: acceleration was ruled out, its creation failed, or
  // it turned out to run on the CPU.
  if (!renderer_ && !useSoftwareFrame()) {
    log(std::string("Renderer creation failed: ") + SDL_GetError());
    return;
  }
  if (!frame_) {
    SDL_RendererInfo info;
    // Takes what the renderer reports, not what was asked for, because a driver may refuse vsync.
    // In software vsync_ stays false, so beginFrame does the pacing.
    if (SDL_GetRendererInfo(renderer_, &info) == 0) vsync_ = info.flags & SDL_RENDERER_PRESENTVSYNC;
    SDL_RenderSetLogicalSize(renderer_, static_cast<int>(kScreenWidth),
                             static_cast<int>(kScreenHeight));
  }
  tree_ = std::make_unique<TreeRenderer>(renderer_, frame_);
  // The two clocks are read back to back so that stampOf can convert between them by subtracting
  // startTicks_.
  start_ = SDL_GetPerformanceCounter();
  startTicks_ = static_cast<double>(SDL_GetTicks());
}

// Opens the window at 720:1280, at most 1280 high and otherwise nine tenths of the desktop's
// height. A 1080 desktop gives 1080 * 9 / 10 = 972 high and 972 * 720 / 1280 = 546 wide. If the
// desktop's size cannot be read, the window is 540 by 960.
bool SdlBackend::createWindow() {
  SDL_DisplayMode mode;
  int h = 960;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) h = std::min(1280, mode.h * 9 / 10);
  int w = h * 720 / 1280;
  window_ = SDL_CreateWindow("Tenvra Loom", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) log(std::string("Window creation failed: ") + SDL_GetError());
  return window_ != nullptr;
}

// Expects a window that has no renderer on it. If creating the renderer fails, frame_ stays set
// and the destructor frees it.
bool SdlBackend::useSoftwareFrame() {
  // The window's own pixels, not a GL texture, receive the frame.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Surface* win = SDL_GetWindowSurface(window_);
  Uint32 format = SDL_PIXELFORMAT_ARGB8888;
  // Same format as the window so the one scaling per frame can filter.
  if (win && win->format->BytesPerPixel == 4 && win->format->Amask == 0 &&
      win->format->format == SDL_PIXELFORMAT_RGB888)
    format = SDL_PIXELFORMAT_RGB888;
  frame_ = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(kScreenWidth),
                                          static_cast<int>(kScreenHeight), 32, format);
  if (!frame_) return false;
  renderer_ = SDL_CreateSoftwareRenderer(frame_);
  return renderer_ != nullptr;
}

double SdlBackend::elapsed() const {
  return static_cast<double>(SDL_GetPerformanceCounter() - start_) * 1000.0 /
         static_cast<double>(SDL_GetPerformanceFrequency());
}

double SdlBackend::stampOf(unsigned int ticks, double now) const {
  // With startTicks_ at 120, an event at tick 620 is stamped 500. If now is 499.6, the stamp is
  // held at 499.6, so no event lies in the future.
  if (options_.fixedStep) return now;
  // Ticks have whole milliseconds; the two clocks started within a microsecond of each other.
  return std::min(now, static_cast<double>(ticks) - startTicks_);
}

SdlBackend::~SdlBackend() {
  // Order matters here: the tree holds the renderer, the software renderer draws into frame_, and
  // an accelerated one belongs to the window. Each goes before what it depends on, and the video
  // subsystem goes last.
  tree_.reset();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (frame_) SDL_FreeSurface(frame_);
  if (window_) SDL_DestroyWindow(window_);
  assets_.reset();
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void SdlBackend::toggleFullscreen() {
  const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void SdlBackend::setWindow(const WindowConfig& config) {
  if (!window_) return;
  SDL_SetWindowTitle(window_, config.title.c_str());
  SDL_SetWindowFullscreen(window_, config.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

// Returns the frame's time in ms. With a fixed step it is a count of frames times kFrameMs, so the
// first frame is at one kFrameMs, not at zero.
double SdlBackend::beginFrame() {
  if (options_.fixedStep) return lastFrame_ = static_cast<double>(++frames_) * kFrameMs;
  double now = elapsed();
  if (!vsync_ && !hostPacesFrames()) {
    // Without vsync, sleep to the next frame boundary.
    double next = lastFrame_ + kFrameMs;
    if (now < next) {
      // SDL_Delay may oversleep, so it stops at least 1 ms short and the loop below spins up to
      // the boundary. With 13.3 ms left it sleeps 12 ms and spins for the rest.
      SDL_Delay(static_cast<Uint32>(std::max(0.0, next - now - 1)));
      while ((now = elapsed()) < next) {
      }
    }
  }
  // The next boundary is measured from the time actually reached, so a late frame is not followed
  // by a burst of short ones.
  lastFrame_ = now;
  return now;
}

// Undoes the letterbox: subtracts the bars, then divides by the scale. For a 720 by 1280 logical
// screen in a 1000 by 1280 window, the scale is 1 and each side bar is 140 wide, so window x 500
// becomes 360. Points on the bars fall outside the logical screen and are not clamped. A window
// without area gives false and leaves x and y untouched.
bool SdlBackend::toLogical(double wx, double wy, double& x, double& y) const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  if (w <= 0 || h <= 0) return false;
  double scale = std::min(w / kScreenWidth, h / kScreenHeight);
  double offX = (w - kScreenWidth * scale) / 2, offY = (h - kScreenHeight * scale) / 2;
  x = (wx - offX) / scale;
  y = (wy - offY) / scale;
  return true;
}

void SdlBackend::mousePoint(int wx, int wy, double& x, double& y) const {
  x = wx, y = wy;
  // With a logical size set, SDL already reports mouse positions in logical units.
  if (frame_) toLogical(wx, wy, x, y);
}

// The inverse of toLogical. Both must compute the scale and the bars alike, or scripted touches
// would land beside their targets.
void SdlBackend::toWindow(double x, double y, double& wx, double& wy) const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  const double scale = std::min(w / kScreenWidth, h / kScreenHeight);
  wx = (w - kScreenWidth * scale) / 2 + x * scale;
  wy = (h - kScreenHeight * scale) / 2 + y * scale;
}

// Queues a touch; nothing reaches SDL until pushScripted. A phase other than "began" or "moved"
// counts as a release.
void SdlBackend::touch(double time, int64_t id, const std::string& phase, double x, double y) {
  SDL_Event e{};
  if (id == kMouseTouchId) {
    e.type = phase == "began"   ? SDL_MOUSEBUTTONDOWN
             : phase == "moved" ? SDL_MOUSEMOTION
                                : SDL_MOUSEBUTTONUP;  // ended, and cancelled: a mouse lets go
  } else {
    e.type = phase == "began" ? SDL_FINGERDOWN : phase == "moved" ? SDL_FINGERMOTION : SDL_FINGERUP;
    e.tfinger.fingerId = id;
  }
  // Window coordinates are worked out when pushed, against the window's size then.
  script_.push_back({time, order_++, e, x, y});
}

void SdlBackend::tap(double time, double x, double y, int64_t id) {
  // Press and release are one frame apart so that the game sees the touch held for a frame.
  touch(time, id, "began", x, y);
  touch(time + kFrameMs, id, "ended", x, y);
}

void SdlBackend::key(double time, const std::string& keyName, const std::string& phase) {
  SDL_Event e{};
  e.type = phase == "down" ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = phase == "down" ? SDL_PRESSED : SDL_RELEASED;
  // SDL_GetKeyFromName ignores case, so the lower-case names from keyNameFor are found again. A
  // name it does not know gives SDLK_UNKNOWN.
  SDL_Keycode code = keyName == "enter"        ? SDLK_RETURN
                     : keyName == "deleteBack" ? SDLK_BACKSPACE
                     : keyName == "back"       ? SDLK_AC_BACK
                                               : SDL_GetKeyFromName(keyName.c_str());
  e.key.keysym.sym = code;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(code);
  script_.push_back({time, order_++, e});
}

void SdlBackend::pressKey(double time, const std::string& keyName) {
  key(time, keyName, "down");
  key(time + kFrameMs, keyName, "up");
}

void SdlBackend::requestQuit(double time) {
  SDL_Event e{};
  e.type = SDL_QUIT;
  script_.push_back({time, order_++, e});
}

void SdlBackend::pushScripted(double now) {
  if (script_.empty()) return;
  // Calls may queue events in any order of time. Events with equal times keep the order in which
  // they were queued, so a press queued before a release at the same time stays before it.
  std::stable_sort(script_.begin(), script_.end(), [](const Scripted& a, const Scripted& b) {
    return a.time < b.time || (a.time == b.time && a.order < b.order);
  });
  size_t n = 0;
  // The small margin absorbs rounding: a time built by adding kFrameMs can differ in its last bits
  // from the clock's multiple of it, and the event would slip a whole frame.
  for (; n < script_.size() && script_[n].time <= now + 1e-9; ++n) {
    SDL_Event e = script_[n].event;
    const Uint32 type = e.type;
    if (type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEBUTTONUP || type == SDL_MOUSEMOTION ||
        type == SDL_FINGERDOWN || type == SDL_FINGERUP || type == SDL_FINGERMOTION) {
      double wx, wy;
      toWindow(script_[n].x, script_[n].y, wx, wy);
      // SDL_Event is a union, so the finger id is copied out before the event is cleared and
      // filled in as another kind.
      const SDL_TouchFingerEvent finger = e.tfinger;
      e = SDL_Event{};
      e.type = type;
      if (type == SDL_MOUSEMOTION) {
        e.motion.state = SDL_BUTTON_LMASK;
        e.motion.x = static_cast<Sint32>(std::lround(wx));
        e.motion.y = static_cast<Sint32>(std::lround(wy));
        e.motion.windowID = SDL_GetWindowID(window_);
      } else if (type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEBUTTONUP) {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = static_cast<Sint32>(std::lround(wx));
        e.button.y = static_cast<Sint32>(std::lround(wy));
        e.button.windowID = SDL_GetWindowID(window_);
      } else {
        int w = 1, h = 1;
        SDL_GetWindowSize(window_, &w, &h);
        e.tfinger.fingerId = finger.fingerId;
        // SDL's touch events carry positions as fractions of the window, not pixels.
        e.tfinger.x = static_cast<float>(wx / std::max(1, w));
        e.tfinger.y = static_cast<float>(wy / std::max(1, h));
        e.tfinger.pressure = 1;
      }
    } else if (type == SDL_KEYDOWN || type == SDL_KEYUP) {
      e.key.windowID = SDL_GetWindowID(window_);
    }
    SDL_PushEvent(&e);
  }
  script_.erase(script_.begin(), script_.begin() + static_cast<std::ptrdiff_t>(n));
}

BackendEvents SdlBackend::pollEvents(double frameClock) {
  BackendEvents out;
  // Pushed before the loop, so that input due this frame is also delivered this frame.
  pushScripted(frameClock);
  // In real time the clock is read again, because events may have arrived since beginFrame. Their
  // stamps may then be later than the frame's own time.
  const double now = options_.fixedStep ? frameClock : elapsed();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        out.quit = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) out.focusLost = true;
        break;
      case SDL_AUDIODEVICEREMOVED:
        if (!e.adevice.iscapture) out.audioDeviceRemoved = e.adevice.which;
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (e.key.repeat) break;
        // F11 is kept from the game, both press and release, so it never sees half of a key
        // stroke.
        if (e.key.keysym.sym == SDLK_F11) {
          if (e.type == SDL_KEYDOWN) toggleFullscreen();
          break;
        }
        out.keys.push_back({keyNameFor(e.key.keysym.sym), e.type == SDL_KEYDOWN ? "down" : "up",
                            stampOf(e.key.timestamp, now)});
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        {
          mouseDown_ = e.type == SDL_MOUSEBUTTONDOWN;
          double x, y;
          mousePoint(e.button.x, e.button.y, x, y);
          out.touches.push_back({kMouseTouchId, mouseDown_ ? "began" : "ended", x, y,
                                 stampOf(e.button.timestamp, now)});
          break;
        }
      case SDL_MOUSEMOTION: {
        // A mouse moving with no button held is not a touch. mouseDown_ follows the left button
        // alone.
        if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
        double x, y;
        mousePoint(e.motion.x, e.motion.y, x, y);
        out.touches.push_back({kMouseTouchId, "moved", x, y, stampOf(e.motion.timestamp, now)});
        break;
      }
      case SDL_FINGERDOWN:
      case SDL_FINGERUP:
      case SDL_FINGERMOTION: {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        double x, y;
        if (!toLogical(e.tfinger.x * w, e.tfinger.y * h, x, y)) break;
        const char* phase = e.type == SDL_FINGERDOWN ? "began"
                            : e.type == SDL_FINGERUP ? "ended"
                                                     : "moved";
        out.touches.push_back({kFingerBase + static_cast<int64_t>(e.tfinger.fingerId), phase, x, y,
                               stampOf(e.tfinger.timestamp, now)});
        break;
      }
      default:
        break;
    }
  }
  return out;
}

void SdlBackend::presentSoftware(const Node& stage) {
  tree_->draw(stage);
  // SDL batches drawing commands; without the flush, frame_ could still lack some of them when it
  // is copied below.
  SDL_RenderFlush(renderer_);
  counts_.drawCalls = tree_->drawCalls();
  counts_.textures = tree_->textureCount();
  const auto before = std::chrono::steady_clock::now();
  // Asked for on each frame, because resizing the window invalidates the surface SDL returned
  // before.
  if (SDL_Surface* win = SDL_GetWindowSurface(window_)) {
    const double scale = std::min(win->w / kScreenWidth, win->h / kScreenHeight);
    SDL_Rect dst{0, 0, static_cast<int>(std::lround(kScreenWidth * scale)),
                 static_cast<int>(std::lround(kScreenHeight * scale))};
    dst.x = (win->w - dst.w) / 2;
    dst.y = (win->h - dst.h) / 2;
    // Clears the whole window, so the bars hold no remains of an earlier size.
    SDL_FillRect(win, nullptr, SDL_MapRGB(win->format, 0, 0, 0));
    // The frame replaces what lies under it; its alpha must not blend with the black.
    SDL_SetSurfaceBlendMode(frame_, SDL_BLENDMODE_NONE);
    if (dst.w == frame_->w && dst.h == frame_->h)
      SDL_BlitSurface(frame_, nullptr, win, &dst);
    else if (dst.w > 0 && dst.h > 0 && SDL_SoftStretchLinear(frame_, nullptr, win, &dst) != 0)
      SDL_BlitScaled(frame_, nullptr, win, &dst);
    SDL_UpdateWindowSurface(window_);
  }
  counts_.presentMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
}

void SdlBackend::present(const Node& stage) {
  if (!tree_) return;
  // With drawEvery at 4, frames 4, 8 and 12 are drawn. Skipped frames keep the last draw and
  // texture counts. The test for more than 1 comes first, so the remainder is never taken by zero.
  if (options_.fixedStep && options_.drawEvery > 1 &&
      frames_ % static_cast<uint64_t>(options_.drawEvery) != 0) {
    counts_.presentMs = 0;
    return;
  }
  if (frame_) return presentSoftware(stage);
  tree_->draw(stage);
  // Drawing the tree is not timed; with vsync the figure includes the wait for the display.
  const auto before = std::chrono::steady_clock::now();
  SDL_RenderPresent(renderer_);
  counts_.presentMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
  counts_.drawCalls = tree_->drawCalls();
  counts_.textures = tree_->textureCount();
}

// Works from the stage at the logical size, so the window's size and its bars do not affect the
// picture.
bool SdlBackend::screenshot(const Node& stage, const std::string& path) {
  return renderTreePng(stage, path, static_cast<int>(kScreenWidth),
                       static_cast<int>(kScreenHeight));
}

bool SdlBackend::capture(const Node& node, const std::string& path) {
  return captureNodePng(node, path);
}

bool SdlBackend::setClipboardText(const std::string& text) {
  return SDL_SetClipboardText(text.c_str()) == 0;
}

}  // namespace engine
