/*
 * Checks how touches and keys travel from the backend or a direct dispatch to the nodes and
 * listeners that handle them. The fixture owns a headless engine and a list of strings; boxes
 * append to that list when touched, so a test reads the order of delivery from it. Most cases turn
 * on who is asked first, and whether a true return stops the event there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/display.h"
#include "support/headless.h"

namespace {

using engine::NodePtr;
using engine::TouchEvent;
namespace display = engine::display;

class InputTest : public ::testing::Test {
 protected:
  loomtest::Headless h;
  std::vector<std::string> seen;
  // Builds a 100 by 100 rectangle centred on x, y. Its handler returns `handles`: true keeps the
  // event from reaching nodes beneath, false lets it pass on.
  NodePtr box(const std::string& name, double x, double y, bool handles) {
    auto n = display::newRect(nullptr, x, y, 100, 100);
    n->name = name;
    n->onTouch = [this, name, handles](const TouchEvent& e) {
      seen.push_back(name + ":" + e.phase + ":" + std::to_string(e.id));
      return handles;
    };
    return n;
  }
  void touch(int64_t id, const std::string& phase, double x, double y) {
    h.engine().input().dispatchTouch({id, phase, x, y}, h.now());
  }
};

TEST_F(InputTest, TopMostFirstAndHandledStops) {
  auto under = box("under", 100, 100, true);
  auto over = box("over", 120, 120, false);
  // The point lies in both boxes: "under" spans 50 to 150 and "over" 70 to 170 on each axis. The
  // box made later lies on top and is asked first.
  touch(1, "began", 110, 110);
  EXPECT_EQ(seen, (std::vector<std::string>{"over:began:1", "under:began:1"}));
  seen.clear();
  over->onTouch = [this](const TouchEvent&) {
    seen.push_back("over-handles");
    return true;
  };
  touch(2, "began", 110, 110);
  EXPECT_EQ(seen, (std::vector<std::string>{"over-handles"}));
}

TEST_F(InputTest, InvisibleAndTransparentNodesAreSkippedUnlessHitTestable) {
  auto a = box("a", 100, 100, true);
  auto b = box("b", 100, 100, true);
  b->isVisible = false;
  touch(1, "began", 100, 100);
  EXPECT_EQ(seen, std::vector<std::string>{"a:began:1"});
  seen.clear();
  b->isVisible = true;
  b->alpha = 0;
  // With alpha 0 the box would be passed over; this flag makes it take touches all the same.
  b->isHitTestable = true;
  touch(2, "began", 100, 100);
  EXPECT_EQ(seen, std::vector<std::string>{"b:began:2"});
}

TEST_F(InputTest, FocusTakesEveryLaterEventOfThatFinger) {
  auto a = box("a", 100, 100, true);
  auto b = box("b", 400, 400, true);
  a->onTouch = [&](const TouchEvent& e) {
    seen.push_back("a:" + e.phase);
    // Focus is tied to one finger id, so finger 7 stays with this node while other fingers are
    // still routed by position.
    if (e.phase == "began") h.engine().input().setFocus(a.get(), e.id);
    return true;
  };
  touch(7, "began", 100, 100);
  touch(8, "began", 400, 400);  // a second finger is routed on its own
  touch(7, "moved", 400, 400);  // over b, but a holds the focus
  touch(7, "ended", 400, 400);
  touch(9, "began", 400, 400);  // focus ended with the finger
  EXPECT_EQ(seen,
            (std::vector<std::string>{"a:began", "b:began:8", "a:moved", "a:ended", "b:began:9"}));
}

TEST_F(InputTest, RemovedFocusHolderHearsCancelledAndIsNeverCalledAgain) {
  auto a = box("a", 100, 100, true);
  a->onTouch = [&](const TouchEvent& e) {
    seen.push_back("a:" + e.phase);
    if (e.phase == "began") h.engine().input().setFocus(a.get(), e.id);
    if (e.phase == "moved") a->removeSelf();  // removing itself from its own handler
    return true;
  };
  touch(1, "began", 100, 100);
  touch(1, "moved", 105, 100);
  // A weak reference shows when the node really dies. The test drops its own strong one next, and
  // one frame later nothing may keep the node alive.
  engine::NodeRef weak = a;
  a.reset();
  h.runFrames(1);
  EXPECT_TRUE(weak.expired());
  // The finger lifts where the node used to be; no handler may run.
  touch(1, "ended", 105, 100);
  EXPECT_EQ(seen, (std::vector<std::string>{"a:began", "a:moved", "a:cancelled"}));
}

TEST_F(InputTest, TapOnlyWhenTheFingerStayed) {
  auto a = display::newRect(nullptr, 100, 100, 100, 100);
  int taps = 0;
  a->onTap = [&](const engine::TapEvent&) {
    ++taps;
    return true;
  };
  // Finger 1 moves 5 units and still taps. Finger 2 wanders 40 units away and returns to its
  // start, which is no tap: the way travelled counts, not just where it ends.
  touch(1, "began", 100, 100);
  touch(1, "ended", 105, 100);
  touch(2, "began", 100, 100);
  touch(2, "moved", 140, 100);
  touch(2, "ended", 100, 100);
  EXPECT_EQ(taps, 1);
}

TEST_F(InputTest, MaskedContainerClipsHits) {
  auto c = display::newContainer(nullptr, 100, 100);
  c->x = 200;
  c->y = 200;
  // The container's window spans 150 to 250 in x; this child spans 200 to 300. A touch at 245 is
  // inside both, one at 300 is beyond the window.
  auto inside = display::newRect(c.get(), 50, 0, 100, 100);  // half outside the window
  inside->onTouch = [&](const TouchEvent&) {
    seen.push_back("inside");
    return true;
  };
  touch(1, "began", 300, 200);  // within the rect but outside the container
  touch(2, "began", 245, 200);
  EXPECT_EQ(seen, std::vector<std::string>{"inside"});
}

TEST_F(InputTest, ScriptedTouchesArriveAtTheirFrame) {
  auto a = box("a", 100, 100, true);
  // Frames advance the clock by about 16.7 ms, so a touch due at 50 waits through two frames and
  // arrives with the third.
  h.backend().touch(50, 3, "began", 100, 100);
  h.runFrames(2);  // clock 33.3
  EXPECT_TRUE(seen.empty());
  h.runFrames(1);  // clock 50.0
  EXPECT_EQ(seen, std::vector<std::string>{"a:began:3"});
}

TEST_F(InputTest, KeysNewestListenerFirstAndHandledStops) {
  std::vector<std::string> keys;
  auto& in = h.engine().input();
  // Returns false, so it would not stop a key; that it hears nothing at first is due to the newer
  // listener alone.
  in.addKeyListener([&](const engine::KeyEvent& k) {
    keys.push_back("old:" + k.keyName);
    return false;
  });
  auto id = in.addKeyListener([&](const engine::KeyEvent& k) {
    keys.push_back("new:" + k.keyName + ":" + k.phase);
    return k.keyName == "back";
  });
  // One press yields both a down and an up, and the newer listener handles both.
  h.backend().pressKey(10, "back");
  h.runUntil(40);
  EXPECT_EQ(keys, (std::vector<std::string>{"new:back:down", "new:back:up"}));
  keys.clear();
  in.removeListener(id);
  // With the newer listener removed, the same kind of key event reaches the older one.
  in.dispatchKey({"d", "down"});
  EXPECT_EQ(keys, std::vector<std::string>{"old:d"});
}

}  // namespace
