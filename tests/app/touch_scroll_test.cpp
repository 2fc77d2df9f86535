/*
 * Drags a scripted finger over a list and checks where the scroller carries it. The environment
 * nests the list in a view group, since the scroller's touch rect becomes a sibling of the list
 * under that view. Touches are queued with their times before the frames run, and a frame moves
 * the list an eighth of the way to its target, so the tests run on well past the last touch before
 * they read the resting place. Input must be enabled in the game context, or the touches are
 * ignored.
 */
#include "app/touch_scroll.h"

#include <gtest/gtest.h>

#include "app/game_context.h"
#include "engine/display.h"
#include "engine/log.h"
#include "support/headless.h"

namespace {

using engine::NodePtr;

struct ScrollEnv {
  loomtest::Headless h;
  NodePtr view, list;
  ScrollEnv() {
    loom::resetGameContext();
    loom::gameContext().isInputEnable = true;
    view = engine::display::newGroup(&h.engine().sceneLayer());
    list = engine::display::newGroup(view.get());
  }
  // A finger from y0 to y1 in steps of 10 units, one step per frame from `at`.
  void drag(double at, double y0, double y1, int64_t id = 1) {
    auto& b = h.backend();
    b.touch(at, id, "began", 360, y0);
    // 500 to 600 gives 10 moves, at 510, 520 and so on up to 600, and the release comes one frame
    // after the last. A distance below 10 gives no move at all.
    const int steps = static_cast<int>(std::abs(y1 - y0) / 10);
    for (int i = 1; i <= steps; ++i)
      b.touch(at + i * engine::kFrameMs, id, "moved", 360, y0 + (y1 - y0) * i / steps);
    b.touch(at + (steps + 1) * engine::kFrameMs, id, "ended", 360, y1);
  }
};

TEST(TouchScroll, GlidesAfterTheFingerAndStopsAtTheBounds) {
  struct Case {
    const char* name;
    double start, from, to, top, bot, expected;
  };
  // The finger's travel is added to the start and held between bot and top: -500 + 100 = -400, but
  // -50 + 100 stops at 0 and -900 - 300 stops at -1000.
  for (const Case& c : {Case{"100 down", -500, 500, 600, 0, -1000, -400},
                        Case{"100 up", -500, 600, 500, 0, -1000, -600},
                        Case{"down into the top", -50, 500, 600, 0, -1000, 0},
                        Case{"up past the end", -900, 900, 600, 0, -1000, -1000}}) {
    SCOPED_TRACE(c.name);
    ScrollEnv env;
    env.list->y = c.start;
    auto scroller = loom::createTouchScroll(env.list, {.scroll_top = c.top, .scroll_bot = c.bot});
    env.drag(100, c.from, c.to);
    env.h.runUntil(3000);
    // Closing a fraction of the distance only approaches the target, hence the tolerance.
    EXPECT_NEAR(env.list->y, c.expected, 1e-3);
    loom::removeTouchScroll(scroller);
  }
}

TEST(TouchScroll, ClosesAnEighthOfTheDistanceEachFrame) {
  ScrollEnv env;
  env.list->y = -500;
  auto scroller = loom::createTouchScroll(env.list, {.scroll_top = 0, .scroll_bot = -1000});
  env.h.backend().touch(100, 1, "began", 360, 500);
  env.h.backend().touch(200, 1, "moved", 360, 580);
  env.h.runUntil(180);  // the last frame before 200
  EXPECT_EQ(env.list->y, -500);
  env.h.runFrames(1);  // the move arrives and the frame moves the list by 80 / 8
  EXPECT_DOUBLE_EQ(env.list->y, -490);
  env.h.runFrames(1);
  // The target is -420: after the first step 70 units remain, so the second moves 8.75, to
  // -481.25.
  EXPECT_DOUBLE_EQ(env.list->y, -490 + 70.0 / 8);
  EXPECT_EQ(env.h.engine().input().focus(1), scroller->rect.get());
  env.h.backend().touch(env.h.now(), 1, "ended", 360, 580);
  env.h.runFrames(1);
  EXPECT_EQ(env.h.engine().input().focus(1), nullptr);
}

TEST(TouchScroll, IgnoresTouchesWhileTheGateIsClosedOrItIsStopped) {
  ScrollEnv env;
  env.list->y = -500;
  auto scroller = loom::createTouchScroll(env.list, {.scroll_top = 0, .scroll_bot = -1000});
  loom::gameContext().isInputEnable = false;
  env.drag(100, 500, 600);
  env.h.runUntil(1500);
  EXPECT_EQ(env.list->y, -500);

  loom::gameContext().isInputEnable = true;
  engine::LogCapture log;
  loom::stopTouchScroll(scroller);
  env.drag(1600, 500, 600);
  env.h.runUntil(3000);
  EXPECT_EQ(env.list->y, -500);
  loom::resumeTouchScroll(scroller);
  env.drag(3100, 500, 600);
  env.h.runUntil(5000);
  EXPECT_NEAR(env.list->y, -400, 1e-3);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"touch scroll stopped", "touch scroll activated."}));
}

TEST(TouchScroll, ItemsUnderItStillGetTheirTaps) {
  ScrollEnv env;
  int taps = 0, touches = 0;
  auto item = engine::display::newRect(env.list.get(), 360, 640, 600, 100);
  item->onTap = [&](const engine::TapEvent&) { return ++taps, true; };
  item->onTouch = [&](const engine::TouchEvent&) { return ++touches, true; };
  auto scroller = loom::createTouchScroll(env.list, {.scroll_top = 0, .scroll_bot = -1000});
  ASSERT_EQ(scroller->rect->parent, env.view.get());
  env.h.backend().tap(100, 360, 640);
  env.h.runUntil(300);
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(touches, 1);  // the began; the rest of the finger belongs to the scroller
}

TEST(TouchScroll, RemoveEndsItOnceAndDebugModeLogsEveryFrame) {
  ScrollEnv env;
  env.list->y = -10;
  auto scroller =
      loom::createTouchScroll(env.list, {.scroll_top = 0, .scroll_bot = -100, .debugMode = true});
  engine::LogCapture log;
  env.h.runFrames(3);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"-10", "-10", "-10"}));
  const size_t listeners = env.h.engine().frameListeners().size();
  loom::removeTouchScroll(scroller);
  // A second removal and a null one must do nothing: the log ends up with the three frame lines
  // and a single removal line.
  loom::removeTouchScroll(scroller);
  loom::removeTouchScroll(nullptr);
  env.h.runFrames(3);
  EXPECT_EQ(log.lines().size(), 4u);
  EXPECT_EQ(log.lines().back(), "Remove Listmove");
  EXPECT_TRUE(scroller->rect->dead);
  EXPECT_EQ(env.h.engine().frameListeners().size(), listeners - 1);
}

TEST(TouchScroll, EndsByItselfWhenItsListIsRemoved) {
  ScrollEnv env;
  auto scroller = loom::createTouchScroll(env.list, {.scroll_top = 0, .scroll_bot = -100});
  const size_t listeners = env.h.engine().frameListeners().size();
  // Removing the view takes the list with it. Nobody calls removeTouchScroll here, so the drop by
  // one shows that the scroller let go of its own frame listener.
  env.view->removeSelf();
  env.h.runFrames(2);
  EXPECT_EQ(env.h.engine().frameListeners().size(), listeners - 1);
}

}  // namespace
