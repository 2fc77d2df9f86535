// The engine: one thread, one clock, one frame order.
//
// Each frame runs, in this order:
//   1. the clock advances (exactly 1000/60 ms per frame headless and with a fixed step)
//   2. input events: touches (with taps) then keys, in arrival order
//   3. audio completions, network transfers, resource packs, then other service polls in
//      registration order
//   4. timers that are due, in due order
//   5. per-frame listeners, in registration order
//   6. tweens
//   7. sprite animations
//   8. nodes removed during the frame are released
//   9. the frame is drawn
// Game code may rely on this order: a press seen in step 2 is judged against the clock the
// per-frame listeners saw in the previous frame.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/backend.h"
#include "engine/frame_stats.h"
#include "engine/input.h"
#include "engine/io/http.h"
#include "engine/node.h"
#include "engine/packs/packs.h"
#include "engine/platform.h"
#include "engine/scenes.h"
#include "engine/timers.h"
#include "engine/tweens.h"

namespace engine {

inline constexpr double kScreenWidth = 720;
inline constexpr double kScreenHeight = 1280;
inline constexpr int kFramesPerSecond = 60;
inline constexpr double kFrameMs = 1000.0 / kFramesPerSecond;

struct EngineConfig {
  uint64_t seed = 1;
  HttpSettings http;
  PlatformInfo platform;
  WindowConfig window;
};

class Engine {
 public:
  Engine(std::unique_ptr<Backend> backend, EngineConfig config = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine that is alive (there is at most one).
  static Engine& current();
  static bool running();

  Node& stage() { return *stage_; }
  // Scenes live in this layer, at the bottom of the stage; overlays go above it.
  Node& sceneLayer() { return *sceneLayer_; }
  Scenes& scenes() { return *scenes_; }
  Tweens& tweens() { return tweens_; }
  Timers& timers() { return timers_; }
  FrameListeners& frameListeners() { return frameListeners_; }
  Input& input() { return *input_; }
  Random& random() { return random_; }
  const PlatformInfo& platform() const { return config_.platform; }
  PlatformInfo& platform() { return config_.platform; }
  Backend& backend() { return *backend_; }
  Audio& audio() { return *audio_; }
  Http& http() { return *http_; }
  FrameStats& stats() { return stats_; }
  Packs& packs() { return *packs_; }
  // Replaces the platform's packs (tests, the staged mode).
  void setPacks(std::unique_ptr<Packs> packs) { packs_ = std::move(packs); }

  // Milliseconds since start, as of the current frame.
  double now() const { return now_; }
  // Milliseconds since start at this very moment (later than now() after slow work in a frame).
  double currentTime() const { return backend_->currentTime(); }
  uint64_t frameNumber() const { return frame_; }

  // Services polled once per frame (step 3).
  using PollId = uint64_t;
  PollId addPoller(std::function<void()> poll);
  void removePoller(PollId id);
  // Called when the window loses the focus (a play pauses itself).
  PollId addFocusLostListener(std::function<void()> listener);
  void removeFocusLostListener(PollId id);

  // Runs one frame.
  void step();
  // Runs until quit() or the backend closes; with `frames`, exactly that many frames.
  int run(std::optional<uint64_t> frames = std::nullopt);
  void quit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }

  bool screenshot(const std::string& path);
  bool capture(const Node& node, const std::string& path);
  bool setClipboardText(const std::string& text);
  void setWindow(const WindowConfig& config);

 private:
  std::unique_ptr<Backend> backend_;
  EngineConfig config_;
  NodePtr stage_;
  NodePtr sceneLayer_;
  std::unique_ptr<Audio> audio_;
  std::unique_ptr<Http> http_;
  std::unique_ptr<Packs> packs_;
  std::unique_ptr<Input> input_;
  std::unique_ptr<Scenes> scenes_;
  Tweens tweens_;
  Timers timers_;
  FrameListeners frameListeners_;
  Random random_;
  FrameStats stats_;
  std::vector<std::pair<PollId, std::function<void()>>> pollers_;
  std::vector<std::pair<PollId, std::function<void()>>> focusLost_;
  PollId nextPoll_ = 1;
  double now_ = 0;
  uint64_t frame_ = 0;
  bool quitRequested_ = false;
};

}  // namespace engine
