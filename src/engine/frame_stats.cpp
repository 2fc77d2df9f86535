#include "engine/frame_stats.h"

#include <unistd.h>
#include <algorithm>
#include <cstdio>

#include "engine/log.h"

namespace engine {
namespace {

double msBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

const char* const kStepNames[FrameStats::kSteps] = {"input",  "services", "timers", "listeners",
                                                    "tweens", "draw",     "present"};

}  // namespace

double residentMegabytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long size = 0, resident = 0;
  const int n = std::fscanf(f, "%ld %ld", &size, &resident);
  std::fclose(f);
  if (n != 2) return 0;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
         (1024.0 * 1024.0);
}

void FrameStats::enable(double reportEveryMs) {
  enabled_ = true;
  reportEveryMs_ = reportEveryMs;
  lastReport_ = Clock::now();
}

void FrameStats::beginFrame() {
  if (!enabled_) return;
  frameStart_ = stepStart_ = Clock::now();
  current_.fill(0);
}

void FrameStats::mark(Step step) {
  if (!enabled_) return;
  const auto now = Clock::now();
  current_[step] += msBetween(stepStart_, now);
  stepStart_ = now;
}

void FrameStats::endFrame(const RenderCounts& counts) {
  if (!enabled_) return;
  const auto now = Clock::now();
  const double presentMs = std::min(counts.presentMs, current_[Draw]);
  current_[Draw] -= presentMs;
  current_[Present] += presentMs;
  for (int s = 0; s < kSteps; ++s) sums_[s] += current_[s];
  last_ = msBetween(frameStart_, now);
  frameMs_.push_back(static_cast<float>(last_));
  if (last_ > 1000.0 / 60) ++over16_;
  if (last_ > 1000.0 / 30) ++over33_;
  drawCalls_ += static_cast<uint64_t>(counts.drawCalls);
  textures_ += static_cast<uint64_t>(counts.textures);
  if (msBetween(lastReport_, now) >= reportEveryMs_) {
    lastReport_ = now;
    log(reportLine());
  }
}

FrameStats::Summary FrameStats::summary() const {
  Summary s;
  s.frames = frameMs_.size();
  s.residentMb = residentMegabytes();
  if (frameMs_.empty()) return s;
  std::vector<float> sorted = frameMs_;
  std::sort(sorted.begin(), sorted.end());
  auto at = [&sorted](double q) {
    const auto i = static_cast<size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5);
    return static_cast<double>(sorted[std::min(i, sorted.size() - 1)]);
  };
  s.p50 = at(0.50), s.p95 = at(0.95), s.p99 = at(0.99), s.worst = sorted.back();
  s.over16 = over16_, s.over33 = over33_;
  double total = 0;
  for (double v : sums_) total += v;
  for (int i = 0; i < kSteps; ++i) s.share[i] = total > 0 ? sums_[i] / total : 0;
  s.drawCallsPerFrame = static_cast<double>(drawCalls_) / static_cast<double>(s.frames);
  s.texturesPerFrame = static_cast<double>(textures_) / static_cast<double>(s.frames);
  return s;
}

std::string FrameStats::reportLine() const {
  const Summary s = summary();
  char head[256];
  std::snprintf(head, sizeof head,
                "stats: %llu frames, frame ms p50 %.2f p95 %.2f p99 %.2f worst %.2f, over 16.7 ms "
                "%llu, over 33 ms %llu, steps",
                static_cast<unsigned long long>(s.frames), s.p50, s.p95, s.p99, s.worst,
                static_cast<unsigned long long>(s.over16),
                static_cast<unsigned long long>(s.over33));
  std::string line = head;
  for (int i = 0; i < kSteps; ++i) {
    char part[48];
    std::snprintf(part, sizeof part, " %s %.1f%%", kStepNames[i], 100 * s.share[i]);
    line += part;
  }
  char tail[160];
  std::snprintf(tail, sizeof tail, ", draw calls %.0f, textures %.0f per frame, resident %.1f MB",
                s.drawCallsPerFrame, s.texturesPerFrame, s.residentMb);
  return line + tail;
}

}  // namespace engine
