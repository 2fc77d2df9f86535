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

// Frame times counted in fixed bins (0.01 ms below 100 ms, 1 ms up to 5 s, then one bin), so a
// long run holds no more than a short one and a percentile costs the same at any length.
class FrameTimeBins {
 public:
  void add(double ms);
  uint64_t count() const { return count_; }
  double worst() const { return worst_; }
  // The time of the frame at that rank (0..1) among all frames sorted: the middle of its bin,
  // never above the worst.
  double percentile(double q) const;

 private:
  std::vector<uint32_t> bins_;
  uint64_t count_ = 0;
  double worst_ = 0;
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
  // Logs the resident memory and the heap in use on arrival at a screen (while enabled): a
  // leak across visits shows as growth between arrivals at the same screen.
  void logArrival(const std::string& scene) const;

 private:
  using Clock = std::chrono::steady_clock;
  bool enabled_ = false;
  double reportEveryMs_ = 10000;
  Clock::time_point frameStart_, stepStart_, lastReport_;
  std::array<double, kSteps> current_{};
  std::array<double, kSteps> sums_{};
  FrameTimeBins times_;
  double last_ = 0;
  uint64_t over16_ = 0, over33_ = 0;
  uint64_t drawCalls_ = 0, textures_ = 0;
};

// The resident set of this process in megabytes (0 where it cannot be read).
double residentMegabytes();
// What the heap has handed out and not had back, in megabytes: unlike the resident set it
// does not keep pages the allocator holds on to, so it shows a leak sooner.
double heapInUseMegabytes();
// Hands the allocator's free pages back to the system where it can.
void releaseFreeHeap();

}  // namespace engine
