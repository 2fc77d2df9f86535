/*
 * Runs timers and frame listeners on times handed in by the tests, so nothing here waits for a
 * real clock. Callbacks write to local counters and lists, which are compared after each update or
 * run. Several cases change the set of timers or listeners from inside a callback, where the order
 * within a pass matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/display.h"
#include "engine/timers.h"

using engine::FrameListeners;
using engine::TimerLife;
using engine::Timers;

TEST(Timers, FireInDueOrderThenCreationOrder) {
  Timers t;
  std::vector<std::string> seen;
  t.performWithDelay(30, [&] { seen.push_back("c30"); });
  t.performWithDelay(10, [&] { seen.push_back("a10"); });
  t.performWithDelay(10, [&] { seen.push_back("b10"); });
  t.update(5);
  EXPECT_TRUE(seen.empty());
  // One late update fires everything due, earliest due time first, so c30 comes last although it
  // was created first.
  t.update(40);
  EXPECT_EQ(seen, (std::vector<std::string>{"a10", "b10", "c30"}));
  EXPECT_EQ(t.size(), 0u);
}

TEST(Timers, RepeatCountsAndForever) {
  Timers t;
  std::vector<int> counts;
  int forever = 0;
  t.performWithDelay(
      100, [&](const engine::TimerEvent& e) { counts.push_back(e.count); }, 3);
  auto id = t.performWithDelay(
      100, [&] { ++forever; }, 0);
  // Due times are 100, 200 and so on to 1000, which makes ten firings. A repeat count of 0 means
  // forever, and event counts start at one.
  for (double now = 0; now <= 1000; now += 50) t.update(now);
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(forever, 10);
  t.cancel(id);
  t.update(2000);
  EXPECT_EQ(forever, 10);
}

TEST(Timers, CancelInsideCallbacksAndNewTimersWaitForNextPass) {
  Timers t;
  int second = 0, added = 0;
  engine::TimerId b = 0;
  // The lambda takes b by reference because its id is assigned only afterwards. Both timers are
  // due at 10 and the earlier one runs first, so it cancels b in time.
  t.performWithDelay(10, [&] {
    t.cancel(b);
    t.performWithDelay(0, [&] { ++added; });
  });
  b = t.performWithDelay(10, [&] { ++second; });
  t.update(10);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(added, 0);
  t.update(11);
  EXPECT_EQ(added, 1);
}

TEST(Timers, CancelAllSparesAppTimers) {
  Timers t;
  int scene = 0, app = 0;
  t.performWithDelay(100, [&] { ++scene; });
  t.performWithDelay(100, [&] { ++app; }, 1, {.life = TimerLife::App});
  t.cancelAll();
  t.update(200);
  EXPECT_EQ(scene, 0);
  EXPECT_EQ(app, 1);
}

TEST(Timers, OwnerGoneEndsSilently) {
  Timers t;
  int fired = 0;
  auto owner = engine::display::newGroup(nullptr);
  t.performWithDelay(10, [&] { ++fired; }, 1, {.owner = owner});
  owner.reset();
  t.update(20);
  EXPECT_EQ(fired, 0);
}

TEST(Timers, PauseKeepsTheRemainingDelay) {
  Timers t;
  int fired = 0;
  t.setClock(0);
  auto id = t.performWithDelay(100, [&] { ++fired; });
  t.update(40);
  t.pause(id);
  t.update(500);
  // Paused at 40 with 60 left, and resumed when the last update was at 500, so it is due at 560.
  t.resume(id);
  t.update(559);
  EXPECT_EQ(fired, 0);
  t.update(560);
  EXPECT_EQ(fired, 1);
}

TEST(FrameListeners, AddAndRemoveWhileRunning) {
  FrameListeners l;
  std::vector<std::string> seen;
  FrameListeners::Id second = 0;
  l.add([&](double) {
    seen.push_back("first");
    l.remove(second);
    l.add([&](double) { seen.push_back("late"); });
  });
  second = l.add([&](double) { seen.push_back("second"); });
  FrameListeners::Id self = 0;
  self = l.add([&](double) {
    seen.push_back("self");
    l.remove(self);
  });
  l.run(0);
  // Removing second takes effect before its turn comes, while late, added during the pass, waits
  // for the next one.
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "self"}));
  seen.clear();
  l.run(1);
  // First adds another late on this pass too, but that one waits again, so only one is seen.
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "late"}));
}
