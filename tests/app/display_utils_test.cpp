/*
 * Checks the helpers that tween nodes relative to where they stand, shuffle lists, and build or
 * preset nodes from tables. The tween tests place a small rectangle, start a tween and move the
 * headless clock to absolute times to read the node back. The shuffle tests replace or seed the
 * random source, so that each pick is known or repeatable. The table tests check which properties
 * are set, which keep their values, and that incomplete input is skipped.
 */
#include "app/display_utils.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/game_context.h"
#include "app/shell_fixture.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "support/headless.h"

namespace {

using engine::NodePtr;

NodePtr standing(double x, double y) {
  auto n = engine::display::newRect(nullptr, x, y, 10, 10);
  return n;
}

TEST(OriginTweens, FromAnOffsetBackToWhereItStands) {
  loomtest::Headless h;
  auto n = standing(100, 500);
  n->rotation = 30;
  int done = 0;
  // Position and rotation are offsets taken away from the resting value to get the start: y is 500
  // - (-20) = 520 and rotation is 30 - 90 = -60. Alpha is absolute, so it starts at 0. With the
  // delay of 100 and the time of 500, the tween ends at 600.
  loom::originFrom(
      n, {.alpha = 0, .y = -20, .rotation = 90, .time = 500, .delay = 100, .onComplete = [&] {
            ++done;
          }});
  // At its start at once, and through the delay.
  EXPECT_EQ(n->y, 520);
  EXPECT_EQ(n->alpha, 0);
  EXPECT_EQ(n->rotation, -60);
  EXPECT_EQ(n->x, 100);
  h.runUntil(90);
  EXPECT_EQ(n->y, 520);
  h.runUntil(350);
  EXPECT_GT(n->y, 500);
  EXPECT_LT(n->y, 520);
  h.runUntil(700);
  EXPECT_DOUBLE_EQ(n->y, 500);
  EXPECT_DOUBLE_EQ(n->alpha, 1);
  EXPECT_DOUBLE_EQ(n->rotation, 30);
  EXPECT_EQ(done, 1);
}

TEST(OriginTweens, ToAnOffsetOfWhereItStands) {
  struct Case {
    const char* name;
    loom::OriginParams params;
    double x, y, xScale, alpha, rotation;
  };
  // Here offsets are added to the resting values: x is 100 + 10 = 110, y is 500 - 40 = 460,
  // rotation is 30 - 30 = 0. Scale and alpha are taken as they are, and properties that are not
  // given keep their values.
  const Case cases[] = {
      {"xScale absolute, x offset", {.x = 10, .xScale = 1.5}, 110, 500, 1.5, 1, 30},
      {"alpha absolute, y and rotation offsets",
       {.alpha = 0.25, .y = -40, .rotation = -30},
       100,
       460,
       1,
       0.25,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new engine for each case starts the clock again, so that 600 is an absolute time; no
    // duration is given, and the default one must be over by then.
    loomtest::Headless h;
    auto n = standing(100, 500);
    n->rotation = 30;
    loom::originTo(n, c.params);
    h.runUntil(600);
    EXPECT_DOUBLE_EQ(n->x, c.x);
    EXPECT_DOUBLE_EQ(n->y, c.y);
    EXPECT_DOUBLE_EQ(n->xScale, c.xScale);
    EXPECT_DOUBLE_EQ(n->yScale, 1);
    EXPECT_DOUBLE_EQ(n->alpha, c.alpha);
    EXPECT_DOUBLE_EQ(n->rotation, c.rotation);
  }
}

TEST(OriginTweens, TimeAndEasingAreUsed) {
  loomtest::Headless h;
  auto linear = standing(0, 0), cubic = standing(0, 0);
  loom::originTo(linear, {.x = 100, .time = 1000});
  loom::originTo(cubic, {.x = 100, .time = 1000, .transition = engine::Easing::OutCubic});
  h.runUntil(500);
  // Halfway, the default easing is linear and gives 50, while OutCubic gives 1 - 0.5^3 = 0.875,
  // hence 87.5. The tolerance covers the clock stopping on a frame rather than exactly at 500.
  EXPECT_NEAR(linear->x, 50, 1);
  EXPECT_NEAR(cubic->x, 87.5, 1);
}

TEST(Shuffle, SwapsFromTheEndWithUniformPicks) {
  loomtest::Headless h;
  std::vector<std::string> one{"only"};
  EXPECT_EQ(loom::shuffle(one), std::vector<std::string>{"only"});
  std::vector<std::string> none;
  EXPECT_TRUE(loom::shuffle(none).empty());

  std::vector<std::pair<int64_t, int64_t>> asked;
  std::vector<int64_t> picks{1, 3, 1};
  // The range is recorded before the pick is returned, so the count of requests less one is the
  // index of the current pick. Both ends of the range are inclusive and positions count from 1.
  loom::setRandomSource([&](int64_t lo, int64_t hi) {
    asked.emplace_back(lo, hi);
    return picks[asked.size() - 1];
  });
  std::vector<char> list{'A', 'B', 'C', 'D'};
  auto& same = loom::shuffle(list);
  // Removes the lambda before the checks, since it refers to locals of this test and must not
  // outlive them.
  loom::setRandomSource({});
  // The list is shuffled in place and returned by reference, not copied.
  EXPECT_EQ(&same, &list);
  EXPECT_EQ(asked, (std::vector<std::pair<int64_t, int64_t>>{{1, 4}, {1, 3}, {1, 2}}));
  // i=4 j=1: D B C A; i=3 j=3: unchanged; i=2 j=1: B D C A.
  EXPECT_EQ(list, (std::vector<char>{'B', 'D', 'C', 'A'}));
}

TEST(Shuffle, SameSeedSamePermutation) {
  // The seed goes to the engine, and a new engine for each run puts the random sequence back to
  // its start.
  auto run = [](uint64_t seed) {
    loomtest::Headless h(seed);
    std::vector<int> v(20);
    for (int i = 0; i < 20; ++i) v[i] = i;
    return loom::shuffle(v);
  };
  auto a = run(42);
  EXPECT_EQ(a, run(42));
  // Sorting must give back 0 to 19, which shows that no element was lost or doubled; the last
  // check rules out a shuffle that does nothing.
  auto sorted = a;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 20; ++i) EXPECT_EQ(sorted[i], i);
  EXPECT_NE(a, sorted);
}

TEST(DisplayUtils, ImagesFromATableAreNamedAndPlaced) {
  loomtest::Headless h(1, shelltest::popupResourceDir());
  shelltest::ensurePopupAssets();
  auto parent = loom::newGroupAsChild(&h.engine().sceneLayer());
  EXPECT_EQ(parent->parent, &h.engine().sceneLayer());
  // The props apply to both pictures. No x is given, and the default is 360, the middle of a
  // screen 720 wide.
  auto made = loom::newImageFromTable(parent.get(), "res/graphics/common/",
                                      {"button_yes", "button_no"}, {.y = 300, .alpha = 0.5});
  ASSERT_EQ(parent->numChildren(), 2u);
  auto no = loom::childNamed(parent.get(), "button_no");
  ASSERT_TRUE(no);
  // The returned map holds weak pointers by name; the parent's children own the images, in table
  // order.
  EXPECT_EQ(made["button_no"].lock(), no);
  EXPECT_EQ(parent->children[0], loom::childNamed(parent.get(), "button_yes"));
  EXPECT_EQ(no->x, 360);
  EXPECT_EQ(no->y, 300);
  EXPECT_EQ(no->alpha, 0.5);
  EXPECT_EQ(no->width, 220);  // the picture was found
  EXPECT_EQ(loom::childNamed(parent.get(), "missing"), nullptr);

  EXPECT_TRUE(loom::newImageFromTable(nullptr, "res/", {"a"}).empty());
  EXPECT_EQ(h.engine().stage().numChildren(), 1u);  // nothing went to the stage
}

TEST(DisplayUtils, SetDefaultStatusSkipsIncompletePairs) {
  loomtest::Headless h;
  auto a = standing(1, 2), b = standing(3, 4);
  // Only a pair with both a node and props is applied, and only the fields that are set: a keeps
  // its y of 2, and b keeps its x of 3.
  loom::setDefaultStatus({{a, loom::NodeProps{.x = 50, .alpha = 0, .isVisible = false}},
                          {nullptr, loom::NodeProps{.x = 9}},
                          {b, std::nullopt}});
  EXPECT_EQ(a->x, 50);
  EXPECT_EQ(a->y, 2);
  EXPECT_EQ(a->alpha, 0);
  EXPECT_FALSE(a->isVisible);
  EXPECT_EQ(b->x, 3);
}

}  // namespace
