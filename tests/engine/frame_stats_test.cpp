#include "engine/frame_stats.h"

#include <gtest/gtest.h>

#include <numeric>

#include "support/headless.h"

namespace {

TEST(FrameStats, CountsEveryFrameAndSharesAddUp) {
  loomtest::Headless h;
  h.engine().stats().enable(1e12);
  h.runFrames(12);
  const auto s = h.engine().stats().summary();
  EXPECT_EQ(s.frames, 12u);
  EXPECT_LE(s.p50, s.p95);
  EXPECT_LE(s.p95, s.p99);
  EXPECT_LE(s.p99, s.worst);
  const double total = std::accumulate(s.share.begin(), s.share.end(), 0.0);
  EXPECT_NEAR(total, 1.0, 1e-6);
  EXPECT_GT(s.residentMb, 1.0);
  const std::string line = h.engine().stats().reportLine();
  for (const char* part : {"12 frames", "p50", "p95", "p99", "worst", "over 16.7 ms", "over 33 ms",
                           "input", "services", "timers", "listeners", "tweens", "draw",
                           "present", "draw calls", "textures", "resident"})
    EXPECT_NE(line.find(part), std::string::npos) << part << " in " << line;
}

TEST(FrameStats, OffByDefaultAndThenFree) {
  loomtest::Headless h;
  h.runFrames(5);
  EXPECT_EQ(h.engine().stats().summary().frames, 0u);
}

}  // namespace
