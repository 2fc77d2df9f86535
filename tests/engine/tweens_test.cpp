/*
 * Checks easing curves at chosen fractions, then tweens that move display nodes as the tests hand
 * in the time. A tween writes to its node's fields on update, and its completion callback runs at
 * the end or on finish, but not after a cancel or once the node is gone. The tests read the node's
 * fields directly and use size() to see that ended tweens are dropped.
 */
#include <gtest/gtest.h>

#include "engine/display.h"
#include "engine/easing.h"
#include "engine/tweens.h"

using engine::ease;
using engine::Easing;

TEST(Easing, ValuesAtChosenFractions) {
  struct Case {
    Easing e;
    double t, want;
  } cases[] = {
      {Easing::Linear, 0.25, 0.25},
      {Easing::OutQuad, 0.5, 0.75},
      {Easing::OutCubic, 0.5, 0.875},
      {Easing::OutCirc, 0.5, 0.8660254037844386},
      {Easing::OutExpo, 0.5, 0.96875},
      {Easing::InOutBounce, 0.5, 0.5},
      {Easing::InOutBounce, 0.25, 0.1171875},
      {Easing::InOutBounce, 0.75, 0.8828125},
      {Easing::InQuad, 0.5, 0.25},
      {Easing::OutExpo, 1.0, 1.0},
  };
  // OutQuad at 0.5 is 1 - 0.5 * 0.5 = 0.75. InOutBounce is symmetric, so its values at 0.25 and
  // 0.75 add up to one. OutExpo follows 1 - 2^(-10t), which would stop at 1 - 1/1024 for t = 1,
  // yet the end has to be exact.
  for (const auto& c : cases) EXPECT_NEAR(ease(c.e, c.t), c.want, 1e-9) << static_cast<int>(c.e);
  for (Easing e : {Easing::Linear, Easing::OutQuad, Easing::OutCubic, Easing::OutCirc,
                   Easing::OutExpo, Easing::InOutBounce}) {
    EXPECT_NEAR(ease(e, 0), 0, 1e-9);
    EXPECT_NEAR(ease(e, 1), 1, 1e-9);
  }
}

TEST(Tweens, MovesFromValuesAtStartAfterDelay) {
  engine::Tweens tw;
  auto n = engine::display::newRect(nullptr, 0, 0, 10, 10);
  bool done = false;
  tw.setClock(0);
  tw.to(n, {.to = {.x = 100, .alpha = 0}, .time = 1000, .delay = 500, .onComplete = [&] {
              done = true;
            }});
  n->x = 20;  // changed before the delay ends: the tween starts from here
  tw.update(400);
  EXPECT_EQ(n->x, 20);
  tw.update(500);
  tw.update(1000);
  // The tween began at 500 from x = 20, so at 1000 it is halfway: 20 + (100 - 20) * 0.5 = 60.
  EXPECT_NEAR(n->x, 60, 1e-9);
  EXPECT_NEAR(n->alpha, 0.5, 1e-9);
  EXPECT_FALSE(done);
  tw.update(1500);
  EXPECT_EQ(n->x, 100);
  EXPECT_TRUE(done);
  EXPECT_EQ(tw.size(), 0u);
}

TEST(Tweens, CancelByTagHitsEveryMatchAndFiresNothing) {
  engine::Tweens tw;
  auto a = engine::display::newRect(nullptr, 0, 0, 1, 1);
  auto b = engine::display::newRect(nullptr, 0, 0, 1, 1);
  int completions = 0;
  tw.to(a, {.to = {.x = 10}, .time = 100, .tag = "t", .onComplete = [&] { ++completions; }});
  tw.to(b, {.to = {.x = 10}, .time = 100, .tag = "t", .onComplete = [&] { ++completions; }});
  auto keep = tw.to(b, {.to = {.y = 10}, .time = 100, .tag = "other"});
  // Cancelling goes by tag and not by node: b loses its x tween but keeps the one on y.
  tw.cancelTag("t");
  tw.update(200);
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(a->x, 0);
  EXPECT_EQ(b->y, 10);
  (void)keep;
}

TEST(Tweens, FinishJumpsToEndAndFires) {
  engine::Tweens tw;
  auto n = engine::display::newRect(nullptr, 0, 0, 1, 1);
  int completions = 0;
  auto id = tw.to(n, {.to = {.xScale = 3}, .time = 1000, .onComplete = [&] { ++completions; }});
  // Works before any update has run, and the later update must not fire the callback a second
  // time.
  tw.finish(id);
  EXPECT_EQ(n->xScale, 3);
  EXPECT_EQ(completions, 1);
  tw.update(2000);
  EXPECT_EQ(completions, 1);
}

TEST(Tweens, RemovedNodeEndsSilently) {
  engine::Tweens tw;
  auto parent = engine::display::newGroup(nullptr);
  auto n = engine::display::newRect(parent.get(), 0, 0, 1, 1);
  int completions = 0;
  tw.to(n, {.to = {.x = 10}, .time = 100, .onComplete = [&] { ++completions; }});
  // All three steps are needed before the tween can find its node gone: leaving the parent,
  // dropping the test's own reference, and the flush that lets go of removed nodes.
  n->removeSelf();
  n.reset();
  engine::flushRemovedNodes();
  tw.update(50);
  tw.update(200);
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(tw.size(), 0u);
}

TEST(Tweens, CompletionMayStartAnotherTween) {
  engine::Tweens tw;
  auto n = engine::display::newRect(nullptr, 0, 0, 1, 1);
  // Starting fifty tweens can make a growing list move its elements while update is still in its
  // pass, so update may not hold references into that list across a callback.
  tw.to(n, {.to = {.x = 10}, .time = 100, .onComplete = [&] {
              for (int i = 0; i < 50; ++i) tw.to(n, {.to = {.y = 5}, .time = 100});
            }});
  tw.update(100);
  // The finished tween is no longer counted, only the fifty new ones.
  EXPECT_EQ(tw.size(), 50u);
  tw.update(200);
  EXPECT_EQ(n->y, 5);
}

TEST(Tweens, FromSetsNowAndReturns) {
  engine::Tweens tw;
  auto n = engine::display::newRect(nullptr, 50, 0, 1, 1);
  // The value given is the starting point: x jumps to 0 at once, before any update, and the tween
  // leads back to the 50 it had.
  tw.from(n, {.to = {.x = 0}, .time = 100});
  EXPECT_EQ(n->x, 0);
  tw.update(0);
  tw.update(100);
  EXPECT_EQ(n->x, 50);
}
