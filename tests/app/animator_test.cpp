/*
 * Writes a small three-layer animation and its pictures into a temporary resource tree, then loads
 * it and checks the node tree, the visible frames and the playback. An Animator is driven in two
 * ways here: scrubbing sets the time directly, while play lets the headless clock move it frame by
 * frame. Both routes end in the same layer nodes, which the tests reach through weak pointers kept
 * in file order. The later tests go through the game context, which owns the instance itself, and
 * cover the missing, dropped and malformed cases.
 */
#include "app/animator.h"

#include <gtest/gtest.h>

#include "app/game_context.h"
#include "app/shell_fixture.h"
#include "engine/engine.h"
#include "engine/io/files.h"
#include "engine/log.h"
#include "support/headless.h"

namespace {

using loom::animator::AnimatorPtr;

// Two layers: "star" moves with easeOut and is visible from 500 to 1500; "glow" (blend add)
// fades in; "ghost" has no picture.
const char* kAnim =
    "#length 2000\n#resolution 720,1280\n"
    "#newLayer\nlayerName = star\nblendmode = normal\nposition = 0,0\nscale = 1,1\nalpha = 1\n"
    "rotation = 0\ninPoint = 500\noutPoint = 1500\n#endLayer\n"
    "#keyframe\nlayer = star/position\nvalue = 0,0<easeOut>100,200\ntime = 0/1000\n#endData\n"
    "#newLayer\nlayerName = ghost\nblendmode = normal\nposition = 10,10\nscale = 1,1\n"
    "alpha = 1\nrotation = 0\ninPoint = 0\noutPoint = 2000\n#endLayer\n"
    "#newLayer\nlayerName = glow\nblendmode = add\nposition = 360,640\nscale = 2,2\nalpha = 0\n"
    "rotation = 15\ninPoint = 0\noutPoint = 2000\n#endLayer\n"
    "#keyframe\nlayer = glow/alpha\nvalue = 0<linear>1\ntime = 0/1000\n#endData\n";

// Members are built in order and destroyed in reverse, so the directory exists before the engine
// takes its path and outlives the engine. No ghost.png is written, which is what leaves that layer
// without a picture.
struct AnimEnv {
  loomtest::TempDir res{"anim-res"};
  loomtest::Headless h{1, res.path()};
  AnimEnv() {
    loom::resetGameContext();
    const std::string dir = res.path() + "/res/anims/intro_test/";
    engine::files::makeDirs(dir);
    engine::files::writeFile(dir + "data.anim", kAnim);
    shelltest::writePng(dir + "star.png", 40, 40, 0xffffff00u);
    shelltest::writePng(dir + "glow.png", 80, 80, 0xff00ffffu);
  }
  // The path is relative to the resource root given to the engine. It keeps its trailing slash
  // because file names are appended to it directly.
  AnimatorPtr load() { return loom::animator::loadAnimator("res/anims/intro_test/"); }
};

TEST(Animator, BuildsAClippedScreenWithOneHiddenImagePerFoundLayer) {
  AnimEnv env;
  AnimatorPtr a = env.load();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->container->x, 360);
  EXPECT_EQ(a->container->y, 640);
  ASSERT_TRUE(a->container->mask);
  EXPECT_EQ(a->container->mask->width, 720);
  EXPECT_EQ(a->container->mask->height, 1280);
  EXPECT_EQ(a->handle->parent, a->container.get());
  // Layers without a picture keep their slot, so an index here matches the order in the data; only
  // the handle's child count drops to two.
  ASSERT_EQ(a->layerNodes.size(), 3u);
  EXPECT_TRUE(a->layerNodes[1].expired());  // "ghost" has no picture
  EXPECT_EQ(a->handle->numChildren(), 2u);
  auto glow = a->layerNodes[2].lock();
  EXPECT_FALSE(glow->isVisible);
  EXPECT_EQ(glow->blendMode, engine::BlendMode::Add);
  EXPECT_EQ(glow->xScale, 2);
  EXPECT_EQ(glow->rotation, 15);
  EXPECT_EQ(a->tag, "defaultTag");
  EXPECT_EQ(a->playhead.timeScale, 1);
  // Layer positions are screen positions.
  engine::Point p = glow->worldTransform().apply({0, 0});
  EXPECT_DOUBLE_EQ(p.x, 360);
  EXPECT_DOUBLE_EQ(p.y, 640);
}

TEST(Animator, ScrubbingShowsTheWorkedFrames) {
  AnimEnv env;
  AnimatorPtr a = env.load();
  ASSERT_TRUE(a);
  auto star = a->layerNodes[0].lock();
  auto glow = a->layerNodes[2].lock();
  struct Case {
    double t;
    bool starShown;
    double glowAlpha;
  };
  // The in point is inclusive and the out point exclusive: star is shown at 500 and hidden at
  // 1500. Glow's alpha runs linearly over 0 to 1000, so 400 gives 0.4, and it holds its last value
  // of 1 after that.
  for (const Case& c :
       {Case{400, false, 0.4}, Case{500, true, 0.5}, Case{1499, true, 1}, Case{1500, false, 1}}) {
    SCOPED_TRACE(c.t);
    a->scrubbing(c.t);
    EXPECT_EQ(a->updateTime(), c.t);
    EXPECT_EQ(star->isVisible, c.starShown);
    EXPECT_TRUE(glow->isVisible);
    EXPECT_DOUBLE_EQ(glow->alpha, c.glowAlpha);
  }
  // Goes back from 1500, so a frame must depend on the time alone and not on the frames before it.
  // Halfway through the move easeOut gives 1 - 0.5^4 = 0.9375, hence 93.75 of 100 and 187.5 of
  // 200.
  a->scrubbing(500);
  EXPECT_DOUBLE_EQ(star->x, 93.75);
  EXPECT_DOUBLE_EQ(star->y, 187.5);
  engine::Point p = star->worldTransform().apply({0, 0});
  EXPECT_DOUBLE_EQ(p.x, 93.75);
  EXPECT_DOUBLE_EQ(p.y, 187.5);
  // Scrubbing sets a frame without starting playback.
  EXPECT_FALSE(a->isPlaying());
}

TEST(Animator, PlayAdvancesWithTheClockStopsAndKeepsTheLastFrame) {
  AnimEnv env;
  AnimatorPtr a = env.load();
  ASSERT_TRUE(a);
  auto star = a->layerNodes[0].lock();
  auto glow = a->layerNodes[2].lock();
  a->play(0);
  EXPECT_TRUE(a->isPlaying());
  env.h.runUntil(500);
  EXPECT_NEAR(a->updateTime(), 500, 1e-6);
  EXPECT_NEAR(star->x, 93.75, 1e-3);
  EXPECT_TRUE(star->isVisible);

  a->stop();
  // The clock runs on for 300 ms, but a stopped animator must stay at 500.
  env.h.runUntil(800);
  EXPECT_NEAR(a->updateTime(), 500, 1e-6);
  EXPECT_NEAR(glow->alpha, 0.5, 1e-3);

  // Starts at 1800 when the clock is at 800, so the end at 2000 is reached at about clock 1000. By
  // 1300 the time is clamped to the length, playback has ended by itself and the container stays,
  // unlike an instance played through the game context.
  a->play(1800);
  env.h.runUntil(1300);
  EXPECT_EQ(a->updateTime(), 2000);
  EXPECT_FALSE(a->isPlaying());
  EXPECT_FALSE(a->container->dead);
  EXPECT_DOUBLE_EQ(glow->alpha, 1);
  EXPECT_FALSE(star->isVisible);

  a->remove();
  EXPECT_TRUE(a->container->dead);
  a->play(0);  // nothing left to play
  env.h.runFrames(2);
  EXPECT_FALSE(a->isPlaying());
}

TEST(Animator, AnInstanceCompletesOnceAfterItsLengthAndLeavesTheScreen) {
  AnimEnv env;
  int completed = 0;
  double at = 0;
  bool goneAtComplete = false;
  // Counted before the call, so the test can tell when the instance has left the stage whatever
  // else stands there.
  const size_t before = env.h.engine().stage().numChildren();
  loom::gameContext().playAnimInstance("intro_test", [&] {
    ++completed;
    at = env.h.now();
    // Sampled inside the callback, because the container must already be off the stage when the
    // caller is told.
    goneAtComplete = env.h.engine().stage().numChildren() == before;
  });
  ASSERT_EQ(env.h.engine().stage().numChildren(), before + 1);
  // Just short of the 2000 ms length, so completion cannot come early; the bounds below allow it
  // less than two frames of delay.
  env.h.runUntil(1980);
  EXPECT_EQ(completed, 0);
  env.h.runUntil(3000);
  EXPECT_EQ(completed, 1);
  EXPECT_GE(at, 2000 - 1e-6);
  EXPECT_LT(at, 2000 + 2 * engine::kFrameMs);
  EXPECT_TRUE(goneAtComplete);
  EXPECT_EQ(env.h.engine().frameListeners().size(), 0u);
}

TEST(Animator, MissingAnimationLogsAndStillCompletes) {
  AnimEnv env;
  engine::LogCapture log;
  int completed = 0;
  loom::gameContext().playAnimInstance("intro_nowhere", [&] { ++completed; });
  EXPECT_TRUE(log.contains("File not exists: res/anims/intro_nowhere/data.anim"));
  EXPECT_EQ(completed, 0);  // the caller's code after the call runs first
  env.h.runFrames(3);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(loom::animator::loadAnimator("res/anims/intro_nowhere/"), nullptr);
  // A null callback is accepted; the frames run afterwards carry the test past the moment when
  // completion would be reported.
  loom::gameContext().playAnimInstance("intro_nowhere", nullptr);
  env.h.runFrames(2);
}

TEST(Animator, APlayingAnimationDroppedByItsOwnerStopsListening) {
  AnimEnv env;
  const size_t before = env.h.engine().frameListeners().size();
  {
    AnimatorPtr a = env.load();
    ASSERT_TRUE(a);
    a->play(0);
    EXPECT_EQ(env.h.engine().frameListeners().size(), before + 1);
  }
  // Nobody calls stop or remove here: dropping the last owner must be enough, and two frames are
  // given before the listener count is compared.
  env.h.runFrames(2);
  EXPECT_EQ(env.h.engine().frameListeners().size(), before);
}

}  // namespace

namespace {

// One bad line must say where it is: the file and the line, not just that something failed.
TEST(Animator, AMalformedLineIsLoggedWithItsFileAndLine) {
  AnimEnv env;
  const std::string dir = env.res.path() + "/res/anims/intro_broken/";
  engine::files::makeDirs(dir);
  engine::files::writeFile(dir + "data.anim",
                           "#length 1000\n#newLayer\nlayerName = star\nalpha: 1\n#endLayer\n");
  engine::LogCapture logs;
  EXPECT_EQ(loom::animator::loadAnimator("res/anims/intro_broken/"), nullptr);
  bool named = false;
  for (const auto& l : logs.lines())
    named |= l.find("res/anims/intro_broken/data.anim") != std::string::npos &&
             l.find("line 4") != std::string::npos;
  EXPECT_TRUE(named) << (logs.lines().empty() ? "" : logs.lines().back());
}

}  // namespace
