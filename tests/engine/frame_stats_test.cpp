/*
 * Checks the frame statistics an engine gathers while it runs headless, and the bins that stand
 * behind percentiles. Statistics must be enabled before the frames run; summary() and reportLine()
 * then read what was gathered, and logArrival() writes one line to the log. The bins are also fed
 * directly with known times, so their answers can be compared with exact ones.
 */
#include "engine/frame_stats.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "engine/log.h"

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
  // The shares are fractions of the whole frame time, so together they make 1 up to rounding.
  const double total = std::accumulate(s.share.begin(), s.share.end(), 0.0);
  EXPECT_NEAR(total, 1.0, 1e-6);
  EXPECT_GT(s.residentMb, 1.0);
  const std::string line = h.engine().stats().reportLine();
  for (const char* part : {"12 frames", "p50", "p95", "p99", "worst", "over 16.7 ms", "over 33 ms",
                           "input", "services", "timers", "listeners", "tweens", "draw", "present",
                           "draw calls", "textures", "resident"})
    EXPECT_NE(line.find(part), std::string::npos) << part << " in " << line;
}

// Binned percentiles stay within half a bin of the sorted frames' own, whatever the run's length.
TEST(FrameTimeBins, PercentilesWithinHalfABinOfTheExactOnes) {
  struct Case {
    const char* what;
    std::vector<double> ms;
    // The exact percentile is worked out by hand from the sorted list; `within` is the error
    // allowed. It is 0.005 for short times and 0.5 for long ones, half of a 0.01 ms and a 1 ms
    // bin.
    double q, exact, within;
  };
  const std::vector<Case> cases = {
      {"fine bins", {0.004, 0.013, 2.347, 2.351, 16.9}, 0.5, 2.347, 0.005},
      {"the top rank is the worst itself", {1.0, 2.0, 7.123}, 1.0, 7.123, 0},
      {"coarse bins", {150.2, 151.9, 152.4}, 0.5, 151.9, 0.5},
      {"beyond the last bin, the worst", {3.0, 9000.0}, 1.0, 9000.0, 0},
      {"one frame", {5.55}, 0.99, 5.55, 0.005},
      {"no frames", {}, 0.5, 0, 0},
  };
  for (const auto& c : cases) {
    engine::FrameTimeBins bins;
    for (double v : c.ms) bins.add(v);
    // The extra 1e-9 absorbs floating point rounding where `within` is 0.
    EXPECT_NEAR(bins.percentile(c.q), c.exact, c.within + 1e-9) << c.what;
    // A bin's middle may lie above the longest frame in it, so the answer must be held to the
    // worst.
    EXPECT_LE(bins.percentile(c.q), bins.worst()) << c.what;
    EXPECT_EQ(bins.count(), c.ms.size()) << c.what;
  }
  // A million frames hold no more than three did.
  engine::FrameTimeBins many;
  // Each of 1000 values, 0.50 to 10.49 in steps of 0.01, is added 1000 times. The middle rank
  // falls at 5.49 or 5.50 and the 99th percentile at 10.39 or 10.40; the tolerance of 0.011 admits
  // either neighbour.
  for (int i = 0; i < 1000000; ++i) many.add(0.5 + (i % 1000) * 0.01);
  EXPECT_NEAR(many.percentile(0.5), 5.50, 0.011);
  EXPECT_NEAR(many.percentile(0.99), 10.40, 0.011);
  EXPECT_DOUBLE_EQ(many.worst(), 0.5 + 999 * 0.01);
}

TEST(FrameStats, OffByDefaultAndThenFree) {
  loomtest::Headless h;
  h.runFrames(5);
  EXPECT_EQ(h.engine().stats().summary().frames, 0u);
  // Capturing starts after the frames, so only what logArrival writes could appear.
  engine::LogCapture log;
  h.engine().stats().logArrival("musicSelect");
  EXPECT_TRUE(log.lines().empty());
}

TEST(FrameStats, AnArrivalLogsTheResidentMemory) {
  loomtest::Headless h;
  h.engine().stats().enable(1e12);
  engine::LogCapture log;
  h.engine().stats().logArrival("musicSelect");
  ASSERT_EQ(log.lines().size(), 1u);
  const std::string& line = log.lines()[0];
  const std::string head = "stats: musicSelect resident ";
  // rfind with position 0 matches only at the start of the line.
  ASSERT_EQ(line.rfind(head, 0), 0u) << line;
  EXPECT_GT(std::stod(line.substr(head.size())), 1.0) << line;
  // The marker is 10 characters long, hence the heap + 10 below that steps to the number after it.
  const size_t heap = line.find(" MB, heap ");
  ASSERT_NE(heap, std::string::npos) << line;
#ifndef LOOM_TEST_SANITIZED
  // The sanitizers' allocator keeps the heap to itself: the C library's count is zero there.
  EXPECT_GT(std::stod(line.substr(heap + 10)), 0.0) << line;
#endif
  EXPECT_EQ(line.substr(line.size() - 3), " MB") << line;
}

}  // namespace
