// Frame-time statistics (`--stats`): how long frames take, which step of the frame takes it,
// what the renderer did and how much memory the process holds. Measured on the real clock,
// whatever the engine's clock is, so a headless run reports what its frames cost.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct RenderCounts {
  int drawCalls = 0;
  int textures = 0;      // textures alive in the renderer's cache
  double presentMs = 0;  // of the draw step, the part spent handing the frame to the screen
};

class FrameStats {
 public:
  enum Step { Input, Services, Timers, Listeners, Tweens, Draw, Present, kSteps };

  // Reports every `reportEveryMs` of real time to the log while enabled.
  void enable(double reportEveryMs = 10000);
  bool enabled() const { return enabled_; }

  void beginFrame();
  // The step just finished.
  void mark(Step step);
  // The frame ended; the draw step is split by what the backend says presenting took.
  void endFrame(const RenderCounts& counts);

  struct Summary {
    uint64_t frames = 0;
    double p50 = 0, p95 = 0, p99 = 0, worst = 0;
    uint64_t over16 = 0, over33 = 0;
    std::array<double, kSteps> share{};  // of the summed frame time, 0..1
    double drawCallsPerFrame = 0, texturesPerFrame = 0;
    double residentMb = 0;
  };
  // Over every frame since enable().
  Summary summary() const;
  // One log line of the summary.
  std::string reportLine() const;
  // The last frame's time, for an overlay.
  double lastFrameMs() const { return last_; }

 private:
  using Clock = std::chrono::steady_clock;
  bool enabled_ = false;
  double reportEveryMs_ = 10000;
  Clock::time_point frameStart_, stepStart_, lastReport_;
  std::array<double, kSteps> current_{};
  std::array<double, kSteps> sums_{};
  std::vector<float> frameMs_;
  double last_ = 0;
  uint64_t over16_ = 0, over33_ = 0;
  uint64_t drawCalls_ = 0, textures_ = 0;
};

// The resident set of this process in megabytes (0 where it cannot be read).
double residentMegabytes();

}  // namespace engine
