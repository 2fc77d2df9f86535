/*
 * Runs the engine on a counted clock and a queue of scripted events, drawing into an SDL surface
 * in memory. The scripting calls append to one queue; pollEvents sorts it when needed and hands
 * over what is due by the frame's clock. Surface, renderer and tree renderer are made on the first
 * draw, so a run that never draws does not pay for them.
 */
#include "engine/headless/headless_backend.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>

#include "engine/engine.h"
#include "engine/io/files.h"
#include "engine/sdl/image_codec.h"
#include "engine/sdl/sdl_assets.h"
#include "engine/sdl/tree_renderer.h"

namespace engine {

HeadlessBackend::HeadlessBackend() : assets_(std::make_unique<SdlAssets>()) {
  assets_->setDefaultFont(findSystemCjkFont());
}

HeadlessBackend::~HeadlessBackend() {
  // The tree renderer was built on renderer_ and surface_, and as a member it would outlive this
  // body, so it must go first. The software renderer in turn draws into the surface.
  tree_.reset();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
}

double HeadlessBackend::beginFrame() {
  // Multiplied out from the frame count, so rounding does not pile up. The first frame is at 16.67
  // ms, not 0, and time spent shifts all later frames.
  return static_cast<double>(++frame_) * kFrameMs + spent_;
}

double HeadlessBackend::currentTime() const {
  return static_cast<double>(frame_) * kFrameMs + spent_;
}

BackendEvents HeadlessBackend::pollEvents(double now) {
  BackendEvents out;
  if (unsorted_) {
    // Stable by queue order for equal times; only when something was added since last time.
    std::stable_sort(script_.begin(), script_.end(), [](const Timed& a, const Timed& b) {
      // Queue order settles equal times, so a press and a release scripted for the same moment
      // stay in sequence.
      return a.time < b.time || (a.time == b.time && a.order < b.order);
    });
    unsorted_ = false;
  }
  // The small slack keeps an event scripted for exactly a frame's time from slipping to the next
  // frame through rounding.
  while (!script_.empty() && script_.front().time <= now + 1e-9) {
    Timed& t = script_.front();
    // A scripted event happened exactly at its time, which is what the device would stamp.
    if (auto* touch = std::get_if<RawTouch>(&t.event)) {
      out.touches.push_back(*touch);
      // An event scripted for 20 ms arrives with the frame at 33.33 ms but is stamped 20.
      out.touches.back().stamp = t.time;
    } else if (auto* key = std::get_if<KeyEvent>(&t.event)) {
      out.keys.push_back(*key);
      out.keys.back().stamp = t.time;
    } else if (auto* wheel = std::get_if<WheelEvent>(&t.event)) {
      out.wheels.push_back(*wheel);
    } else if (std::get<WindowEvent>(t.event) == WindowEvent::Quit) {
      out.quit = true;
    } else {
      out.focusLost = true;
    }
    script_.pop_front();
  }
  return out;
}

// On failure tree_ stays null, which is what the callers test.
void HeadlessBackend::ensureRenderer() {
  if (renderer_) return;
  surface_ =
      SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(kScreenWidth),
                                     static_cast<int>(kScreenHeight), 32, SDL_PIXELFORMAT_ARGB8888);
  renderer_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
  if (renderer_) tree_ = std::make_unique<TreeRenderer>(renderer_, surface_);
}

void HeadlessBackend::present(const Node& stage) {
  if (!renderEveryFrame_) return;
  ensureRenderer();
  if (tree_) tree_->draw(stage);
}

RenderCounts HeadlessBackend::lastRenderCounts() const {
  RenderCounts c;
  if (tree_) {
    c.drawCalls = tree_->drawCalls();
    c.textures = tree_->textureCount();
  }
  return c;
}

bool HeadlessBackend::screenshot(const Node& stage, const std::string& path) {
  ensureRenderer();
  if (!tree_) return false;
  tree_->draw(stage);
  // SDL may batch draw commands; presenting flushes them into surface_ before it is encoded.
  SDL_RenderPresent(renderer_);
  const auto png = encodeSurface(surface_, ImageFormat::Png);
  return png && files::writeFile(path, *png);
}

bool HeadlessBackend::setClipboardText(const std::string& text) {
  clipboard_ = text;
  return true;
}

bool HeadlessBackend::capture(const Node& node, const std::string& path) {
  return captureNodePng(node, path);
}

void HeadlessBackend::touch(double time, int64_t id, const std::string& phase, double x, double y) {
  script_.push_back({time, order_++, RawTouch{id, phase, x, y}});
  unsorted_ = true;
}

void HeadlessBackend::tap(double time, double x, double y, int64_t id) {
  touch(time, id, "began", x, y);
  // Released a frame later at the same point, so the finger has not moved and the release counts
  // as a tap.
  touch(time + kFrameMs, id, "ended", x, y);
}

void HeadlessBackend::key(double time, const std::string& keyName, const std::string& phase) {
  script_.push_back({time, order_++, KeyEvent{keyName, phase}});
  unsorted_ = true;
}

void HeadlessBackend::pressKey(double time, const std::string& keyName) {
  key(time, keyName, "down");
  key(time + kFrameMs, keyName, "up");
}

void HeadlessBackend::requestQuit(double time) {
  script_.push_back({time, order_++, WindowEvent::Quit});
  unsorted_ = true;
}

void HeadlessBackend::wheel(double time, double x, double y, double dy) {
  script_.push_back({time, order_++, WheelEvent{x, y, dy}});
  unsorted_ = true;
}

void HeadlessBackend::loseFocus(double time) {
  // Shares the queue with input but comes out of pollEvents as a flag, so its order among the
  // touches and keys of the same frame is not kept.
  script_.push_back({time, order_++, WindowEvent::FocusLost});
  unsorted_ = true;
}

}  // namespace engine
