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
#include "engine/sdl/tree_renderer.h"

namespace engine {

namespace {
constexpr int64_t kMouseTouchId = 1;
constexpr int64_t kFingerBase = 1000;
}  // namespace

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
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name;
}

SdlBackend::SdlBackend() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    log(std::string("Video init failed: ") + SDL_GetError());
    return;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // fingers arrive as fingers only
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  assets_ = std::make_unique<SdlAssets>();
  assets_->setDefaultFont(findSystemCjkFont());

  SDL_DisplayMode mode;
  int h = 960;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) h = std::min(1280, mode.h * 9 / 10);
  int w = h * 720 / 1280;
  window_ = SDL_CreateWindow("Tenvra Loom", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    log(std::string("Window creation failed: ") + SDL_GetError());
    return;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  bool dummy = driver && std::string(driver) == "dummy";
  if (!dummy)
    renderer_ =
        SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    log(std::string("Renderer creation failed: ") + SDL_GetError());
    return;
  }
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer_, &info) == 0) vsync_ = info.flags & SDL_RENDERER_PRESENTVSYNC;
  SDL_RenderSetLogicalSize(renderer_, static_cast<int>(kScreenWidth),
                           static_cast<int>(kScreenHeight));
  tree_ = std::make_unique<TreeRenderer>(renderer_);
  start_ = SDL_GetPerformanceCounter();
}

SdlBackend::~SdlBackend() {
  tree_.reset();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  assets_.reset();
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void SdlBackend::setWindow(const WindowConfig& config) {
  if (!window_) return;
  SDL_SetWindowTitle(window_, config.title.c_str());
  SDL_SetWindowFullscreen(window_, config.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

double SdlBackend::beginFrame() {
  auto elapsed = [this] {
    return static_cast<double>(SDL_GetPerformanceCounter() - start_) * 1000.0 /
           static_cast<double>(SDL_GetPerformanceFrequency());
  };
  double now = elapsed();
  if (!vsync_) {
    // Without vsync, sleep to the next frame boundary.
    double next = lastFrame_ + kFrameMs;
    if (now < next) {
      SDL_Delay(static_cast<Uint32>(std::max(0.0, next - now - 1)));
      while ((now = elapsed()) < next) {
      }
    }
  }
  lastFrame_ = now;
  return now;
}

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

BackendEvents SdlBackend::pollEvents(double) {
  BackendEvents out;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        out.quit = true;
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (e.key.repeat) break;
        out.keys.push_back({keyNameFor(e.key.keysym.sym), e.type == SDL_KEYDOWN ? "down" : "up"});
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        mouseDown_ = e.type == SDL_MOUSEBUTTONDOWN;
        // With a logical size set, SDL already reports mouse positions in logical units.
        out.touches.push_back({kMouseTouchId, mouseDown_ ? "began" : "ended",
                               static_cast<double>(e.button.x), static_cast<double>(e.button.y)});
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
        out.touches.push_back({kMouseTouchId, "moved", static_cast<double>(e.motion.x),
                               static_cast<double>(e.motion.y)});
        break;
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
        out.touches.push_back(
            {kFingerBase + static_cast<int64_t>(e.tfinger.fingerId), phase, x, y});
        break;
      }
      default:
        break;
    }
  }
  return out;
}

void SdlBackend::present(const Node& stage) {
  if (!tree_) return;
  tree_->draw(stage);
  const auto before = std::chrono::steady_clock::now();
  SDL_RenderPresent(renderer_);
  counts_.presentMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
  counts_.drawCalls = tree_->drawCalls();
  counts_.textures = tree_->textureCount();
}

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
