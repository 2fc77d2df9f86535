/*
 * Charges real time to the steps of a frame and folds each finished frame into running totals. The
 * calls must come as beginFrame, one mark after each step, then endFrame, since a mark measures
 * from the one before it. Percentiles, shares and the log line are worked out from the totals on
 * demand, so recording stays cheap. Until enable() is called the recording calls return at once.
 */
#include "engine/frame_stats.h"

#include <algorithm>
#include <cstdio>

#include "engine/log.h"

namespace engine {
namespace {

double msBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

constexpr double kFineMs = 0.01, kFineUpTo = 100, kCoarseMs = 1, kCoarseUpTo = 5000;
constexpr size_t kFineBins = static_cast<size_t>(kFineUpTo / kFineMs);
// 10000 fine bins, 4900 coarse ones and a last bin for everything from 5 s up: 14901 in all.
constexpr size_t kBins = kFineBins + static_cast<size_t>((kCoarseUpTo - kFineUpTo) / kCoarseMs) + 1;

// 16.675 ms falls in bin 1667 and 250.5 ms in bin 10000 + 150; a negative time counts as 0.
size_t binOf(double ms) {
  if (ms < kFineUpTo) return static_cast<size_t>(std::max(0.0, ms) / kFineMs);
  return std::min(kBins - 1, kFineBins + static_cast<size_t>((ms - kFineUpTo) / kCoarseMs));
}

double middleOf(size_t bin) {
  if (bin < kFineBins) return (static_cast<double>(bin) + 0.5) * kFineMs;
  return kFineUpTo + (static_cast<double>(bin - kFineBins) + 0.5) * kCoarseMs;
}

// Indexed by FrameStats::Step, so the order must match the enum.
const char* const kStepNames[FrameStats::kSteps] = {"input",  "services", "timers", "listeners",
                                                    "tweens", "draw",     "present"};

}  // namespace

void FrameTimeBins::add(double ms) {
  if (bins_.empty()) bins_.assign(kBins, 0);
  ++bins_[binOf(ms)];
  ++count_;
  worst_ = std::max(worst_, ms);
}

double FrameTimeBins::percentile(double q) const {
  if (count_ == 0) return 0;
  // Zero-based rank, rounded to nearest: with 10 frames q = 0.95 gives 8.55 + 0.5, so rank 9, the
  // slowest frame.
  const auto rank = static_cast<uint64_t>(q * static_cast<double>(count_ - 1) + 0.5);
  uint64_t upTo = 0;
  for (size_t b = 0; b < bins_.size(); ++b) {
    upTo += bins_[b];
    // The last bin has no upper end, so its middle would mean nothing. Elsewhere the cap matters:
    // one frame of 16.671 ms sits in a bin whose middle is 16.675.
    if (upTo > rank) return b + 1 == bins_.size() ? worst_ : std::min(middleOf(b), worst_);
  }
  return worst_;
}

void FrameStats::enable(double reportEveryMs) {
  enabled_ = true;
  reportEveryMs_ = reportEveryMs;
  // Starts the interval here, so the first report comes a full interval after enabling.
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
  // Adds rather than assigns, so a step marked twice in a frame keeps both parts.
  current_[step] += msBetween(stepStart_, now);
  stepStart_ = now;
}

void FrameStats::endFrame(const RenderCounts& counts) {
  if (!enabled_) return;
  const auto now = Clock::now();
  // The cap keeps the draw share from going negative. With 6 ms drawn and 4 ms of it presenting,
  // Draw keeps 2 and Present gets 4.
  const double presentMs = std::min(counts.presentMs, current_[Draw]);
  current_[Draw] -= presentMs;
  current_[Present] += presentMs;
  for (int s = 0; s < kSteps; ++s) sums_[s] += current_[s];
  last_ = msBetween(frameStart_, now);
  times_.add(last_);
  // A 40 ms frame counts in both over16_ and over33_.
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
  s.frames = times_.count();
  s.residentMb = residentMegabytes();
  if (s.frames == 0) return s;
  s.p50 = times_.percentile(0.50), s.p95 = times_.percentile(0.95);
  s.p99 = times_.percentile(0.99), s.worst = times_.worst();
  s.over16 = over16_, s.over33 = over33_;
  double total = 0;
  // Shares are of the time that was marked, so they add up to 1 even if some of a frame lies after
  // its last mark.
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

void FrameStats::logArrival(const std::string& scene) const {
  if (!enabled_) return;
  // Then again once the allocator has handed back its free pages: what the screen holds, not
  // what the allocator kept from the last one.
  const double resident = residentMegabytes();
  releaseFreeHeap();
  char mb[96];
  std::snprintf(mb, sizeof mb, " resident %.1f MB, trimmed %.1f MB, heap %.1f MB", resident,
                residentMegabytes(), heapInUseMegabytes());
  log("stats: " + scene + mb);
}

}  // namespace engine
