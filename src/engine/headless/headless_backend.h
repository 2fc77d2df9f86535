// No window, no device: a virtual clock that advances exactly one frame per step, scripted
// input, and software rendering of any frame to PNG. Runs as fast as the CPU allows.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/backend.h"
#include "engine/scripted_input.h"

struct SDL_Surface;
struct SDL_Renderer;

namespace engine {

class TreeRenderer;
class SdlAssets;

class HeadlessBackend : public Backend, public ScriptedInput {
 public:
  HeadlessBackend();
  ~HeadlessBackend() override;

  double beginFrame() override;
  double currentTime() const override;
  BackendEvents pollEvents(double now) override;
  void present(const Node& stage) override;
  bool screenshot(const Node& stage, const std::string& path) override;
  bool capture(const Node& node, const std::string& path) override;
  bool isHeadless() const override { return true; }
  // No system clipboard: the text is kept for tests to read.
  bool setClipboardText(const std::string& text) override;
  const std::string& clipboardText() const { return clipboard_; }

  // Scripted input at clock `time` (ms): delivered at the start of the first frame whose clock
  // is at or after `time`, in the order queued.
  void touch(double time, int64_t id, const std::string& phase, double x, double y) override;
  void tap(double time, double x, double y, int64_t id = 1) override;
  void key(double time, const std::string& keyName, const std::string& phase) override;
  void pressKey(double time, const std::string& keyName) override;
  void requestQuit(double time) override;
  void wheel(double time, double x, double y, double dy) override;
  void loseFocus(double time);  // as when the player switches to another window
  // Lets `ms` of virtual time pass inside the current frame, as slow work would in a window:
  // currentTime() moves on at once, and every later frame comes that much later.
  void spend(double ms) { spent_ += ms; }
  // Draw every frame (for benchmarks of the whole frame); off by default.
  void setRenderEveryFrame(bool on) { renderEveryFrame_ = on; }
  RenderCounts lastRenderCounts() const override;
  SdlAssets& assets() { return *assets_; }

 private:
  enum class WindowEvent { Quit, FocusLost };
  struct Timed {
    double time;
    uint64_t order;
    std::variant<RawTouch, KeyEvent, WheelEvent, WindowEvent> event;
  };
  void ensureRenderer();

  std::unique_ptr<SdlAssets> assets_;
  std::deque<Timed> script_;
  bool unsorted_ = false;
  uint64_t order_ = 0;
  uint64_t frame_ = 0;
  double spent_ = 0;
  bool renderEveryFrame_ = false;
  std::string clipboard_;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<TreeRenderer> tree_;
};

}  // namespace engine
