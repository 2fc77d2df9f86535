/*
 * Plays scripted finger taps into a headless engine and looks for the short sprite burst that a
 * tap leaves on the stage. The fixture registers two empty scenes and installs the effect; a test
 * then enters a scene, queues taps with their times on the backend and runs frames until they have
 * arrived. Bursts are found by their node name among the stage's direct children, so a renamed or
 * re-parented burst would look like none.
 */
#include "app/touch_effect.h"

#include <gtest/gtest.h>

#include "app/game_context.h"
#include "app/shell_fixture.h"
#include "engine/display.h"
#include "support/headless.h"

namespace {

using engine::NodePtr;

struct EffectEnv {
  loomtest::Headless h{3, shelltest::popupResourceDir()};
  NodePtr layer;
  EffectEnv() {
    loom::resetGameContext();
    shelltest::ensurePopupAssets();
    for (const char* name : {"title", "playScene"})
      h.engine().scenes().registerScene(name, [] { return std::make_unique<engine::Scene>(); });
    layer = loom::installTouchEffect();
  }
  // Hands out copies of the pointers, so a test can still read a burst's fields after the stage
  // has let go of it.
  std::vector<NodePtr> bursts() {
    std::vector<NodePtr> out;
    for (const auto& c : h.engine().stage().children)
      if (c->name == "touchEffect") out.push_back(c);
    return out;
  }
};

TEST(TouchEffect, LiesUnderEverySceneAndIsInstalledOnce) {
  EffectEnv env;
  auto& stage = env.h.engine().stage();
  EXPECT_EQ(stage.children.front(), env.layer);
  EXPECT_EQ(stage.children[1].get(), &env.h.engine().sceneLayer());
  EXPECT_EQ(loom::installTouchEffect(), env.layer);
}

TEST(TouchEffect, BurstAtTheFingerGoneAfter800msAcrossASceneChange) {
  EffectEnv env;
  env.h.engine().scenes().gotoScene("title");
  int heard = 0;
  env.h.engine().input().addTouchListener(
      [&](const engine::TouchEvent&) { return ++heard, false; });
  env.h.backend().tap(100, 200, 300);
  env.h.runUntil(90);  // the frame at 100, which takes the touch
  auto bursts = env.bursts();
  ASSERT_EQ(bursts.size(), 1u);
  const NodePtr& b = bursts[0];
  const double shownAt = env.h.now();
  EXPECT_EQ(b->x, 200);
  EXPECT_EQ(b->y, 300);
  EXPECT_EQ(b->xScale, 1.25);
  EXPECT_EQ(b->yScale, 1.25);
  EXPECT_EQ(b->alpha, 0.5);
  EXPECT_GE(b->rotation, -360);
  EXPECT_LE(b->rotation, 360);
  EXPECT_EQ(b->rotation, std::floor(b->rotation));
  ASSERT_TRUE(b->sprite);
  EXPECT_EQ(b->sprite->sheet.frameCount, 25);
  EXPECT_EQ(b->sprite->loopCount, 1);
  EXPECT_EQ(b->sprite->loopTime, 800);
  EXPECT_TRUE(b->sprite->playing);

  env.h.engine().timers().cancelAll();  // a scene change
  // The two checks straddle the 800 ms loop, 20 ms before its end and 10 ms after it, which leaves
  // room for the frame step.
  env.h.runUntil(shownAt + 780);
  EXPECT_FALSE(b->dead);
  EXPECT_EQ(heard, 2);  // began and ended still reach the global listeners
  env.h.runUntil(shownAt + 810);
  EXPECT_TRUE(b->dead);
}

TEST(TouchEffect, NoneInThePlaySceneNorUnderSomethingThatTookTheTouch) {
  EffectEnv env;
  env.h.engine().scenes().gotoScene("playScene");
  env.h.backend().tap(100, 200, 300);
  env.h.runUntil(200);
  EXPECT_TRUE(env.bursts().empty());

  env.h.engine().scenes().gotoScene("title");
  auto button = engine::display::newRect(&env.h.engine().sceneLayer(), 200, 300, 100, 100);
  button->onTouch = [](const engine::TouchEvent&) { return true; };
  env.h.backend().tap(300, 200, 300);
  env.h.runUntil(400);
  EXPECT_TRUE(env.bursts().empty());
  // This tap, away from the button but in the same scene, shows that the empty results above come
  // from the scene and the button, not from an effect that has stopped working.
  env.h.backend().tap(500, 600, 1000);
  env.h.runUntil(600);
  EXPECT_EQ(env.bursts().size(), 1u);
}

}  // namespace
