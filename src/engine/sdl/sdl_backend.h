// A real window: accelerated renderer (software fallback), 60 fps pacing, letterbox bars,
// mouse as a touch, real multi-touch, keyboard. With a fixed step the clock moves exactly one
// frame per frame and nothing waits for real time or vsync: a scripted run in the real window
// gives the headless run's result as fast as frames can be drawn.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <SDL_events.h>

#include "engine/backend.h"
#include "engine/scripted_input.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;

namespace engine {

class TreeRenderer;
class SdlAssets;

struct SdlOptions {
  bool fixedStep = false;
  // With a fixed step: one frame in this many is drawn; events are taken every frame.
  int drawEvery = 1;
};

class SdlBackend : public Backend, public ScriptedInput {
 public:
  explicit SdlBackend(SdlOptions options = {});
  ~SdlBackend() override;
  bool ok() const { return renderer_ != nullptr; }

  double beginFrame() override;
  BackendEvents pollEvents(double now) override;
  void present(const Node& stage) override;
  // Of the last frame drawn; a frame left undrawn spent nothing presenting.
  RenderCounts lastRenderCounts() const override { return counts_; }
  bool screenshot(const Node& stage, const std::string& path) override;
  bool capture(const Node& node, const std::string& path) override;
  bool setClipboardText(const std::string& text) override;
  void setWindow(const WindowConfig& config) override;
  bool isHeadless() const override { return false; }
  bool fixedStep() const override { return options_.fixedStep; }

  // Scripted input becomes SDL events (keys, mouse for touch 1, fingers for other ids, quit)
  // pushed when the frame clock reaches their time; positions go through the letterbox.
  void touch(double time, int64_t id, const std::string& phase, double x, double y) override;
  void tap(double time, double x, double y, int64_t id = 1) override;
  void key(double time, const std::string& keyName, const std::string& phase) override;
  void pressKey(double time, const std::string& keyName) override;
  void requestQuit(double time) override;
  void wheel(double time, double x, double y, double dy) override;
  double currentTime() const override { return options_.fixedStep ? lastFrame_ : elapsed(); }

 private:
  bool toLogical(double windowX, double windowY, double& x, double& y) const;
  bool createWindow();
  void mousePoint(int windowX, int windowY, double& x, double& y) const;
  // Draws the logical screen 1:1 in software, then scales it once into the window.
  bool useSoftwareFrame();
  void presentSoftware(const Node& stage);
  void toggleFullscreen();  // F11
  void setFullscreen(bool full);
  bool isFullscreen() const;
  void pushScripted(double now);
  void toWindow(double x, double y, double& windowX, double& windowY) const;

  SdlOptions options_;
  std::unique_ptr<SdlAssets> assets_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Surface* frame_ = nullptr;  // the logical screen when drawing in software
  std::unique_ptr<TreeRenderer> tree_;
  RenderCounts counts_;
  bool vsync_ = false;
  double elapsed() const;
  // An SDL event timestamp (ms of SDL_GetTicks) on this backend's clock, never after `now`;
  // with a fixed step, where real time means nothing to the clock, `now` itself.
  double stampOf(unsigned int ticks, double now) const;
  // A scripted event carries its scripted time as its stamp, as a device would stamp the
  // moment of a press; SDL stamps pushed events with the moment of the push (the next frame).
  void markScripted(SDL_Event& e, double time);
  std::optional<double> takeScriptedStamp(const SDL_Event& e);

  unsigned long long start_ = 0;
  double startTicks_ = 0;  // SDL_GetTicks at start_, to map event timestamps
  double lastFrame_ = 0;
  uint64_t frames_ = 0;
  bool mouseDown_ = false;
  // Full screen made by hand (no window manager): the window covers the display, and this is
  // where it goes back to.
  bool coverMode_ = false;
  SDL_Rect windowed_{0, 0, 0, 0};
  struct Scripted {
    double time;
    uint64_t order;
    SDL_Event event;      // the type, keys and finger id; positions are set when pushed
    double x = 0, y = 0;  // logical
  };
  std::vector<Scripted> script_;
  std::deque<double> scriptedStamps_;  // of the marked events pushed and not yet polled
  uint64_t order_ = 0;
};

// Lower-case key names as the game uses them ("d", "space", "escape", "f2", "back").
std::string keyNameFor(int sdlKeycode);

}  // namespace engine
