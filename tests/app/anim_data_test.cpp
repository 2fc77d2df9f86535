/*
 * Pins down the animation text format and its timing rules by parsing small scripts and checking
 * the values evaluated from them. One helper wraps layer and keyframe lines in a fixed header, and
 * another parses the result and reports a failure with the parser's message. The remaining cases
 * feed the parser broken text, load a script from a temporary resource directory and drive the
 * playhead's clock frame by frame.
 */
#include "app/anim_data.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/io/files.h"

namespace {

using loom::anim::Animation;
using loom::anim::Interpolation;
using loom::anim::LayerState;

// One layer with the keyframe lines given, in the authoring tool's form.
std::string oneLayer(const std::string& layerLines, const std::string& keyframeLines) {
  return "#length 2000\n#resolution 720,1280\n#newLayer\nlayerName = star\nblendmode = add\n"
         "position = 360,640\nscale = 1,1\nalpha = 1\nrotation = 0\n" +
         layerLines + "#endLayer\n#keyframe\n" + keyframeLines + "#endData\n";
}

// Uses EXPECT because the fatal ASSERT macros cannot be used in a function that returns a value;
// after a failure the caller goes on with an empty animation.
Animation parseOk(const std::string& text) {
  auto parsed = loom::anim::parse(text);
  EXPECT_TRUE(parsed) << parsed.error;
  return parsed.animation.value_or(Animation{});
}

TEST(AnimData, ParsesHeaderLayerAndKeyframes) {
  // The free text ahead of the first "#" line must be passed over without an error.
  Animation a =
      parseOk("made by hand\n" + oneLayer("inPoint = 0\noutPoint = 2000\n",
                                          "layer = star/position\nvalue = 0,0<easeOut>100,200\n"
                                          "time = 0/1000\nlayer = ignored/alpha\nvalue = 1<step>0\n"
                                          "time = 500/1500\n"));
  EXPECT_EQ(a.length, 2000);
  EXPECT_EQ(a.width, 720);
  EXPECT_EQ(a.height, 1280);
  ASSERT_EQ(a.layer.size(), 1u);
  const auto& layer = a.layer[0];
  EXPECT_EQ(layer.layerName, "star");
  EXPECT_EQ(layer.blendmode, "add");
  EXPECT_EQ(layer.position.x, 360);
  EXPECT_EQ(layer.outPoint, 2000);
  ASSERT_EQ(layer.keyframe.size(), 2u);
  EXPECT_EQ(layer.keyframe[0].targetProp, "position");
  EXPECT_EQ(layer.keyframe[0].endValue.y, 200);
  EXPECT_EQ(layer.keyframe[0].interpolation, Interpolation::EaseOut);
  // The name before "/" does not pick the layer: the latest layer gets the keyframe.
  EXPECT_EQ(layer.keyframe[1].targetLayer, 0);
  EXPECT_EQ(layer.keyframe[1].targetProp, "alpha");
  EXPECT_EQ(layer.keyframe[1].startTime, 500);
  EXPECT_EQ(layer.keyframe[1].endTime, 1500);
}

TEST(AnimData, WorkedValues) {
  Animation linear =
      parseOk(oneLayer("", "layer = star/alpha\nvalue = 0<linear>1\ntime = 0/1000\n"));
  EXPECT_DOUBLE_EQ(loom::anim::evaluate(linear, 0, 250).alpha, 0.25);
  // The end value holds for good once the keyframe is over. The times start just past 1000 because
  // the exact end is a special case, checked in KeyframeOrderAndUntouchedMoments.
  for (double t : {1000.5, 1500.0, 5000.0})
    EXPECT_DOUBLE_EQ(loom::anim::evaluate(linear, 0, t).alpha, 1);

  Animation moving =
      parseOk(oneLayer("", "layer = star/position\nvalue = 0,0<easeOut>100,200\ntime = 0/1000\n"));
  LayerState at500 = loom::anim::evaluate(moving, 0, 500);
  // Halfway through, easeOut has covered 1 - 0.5^4 = 0.9375 of the way, which gives 93.75 of 100
  // and 187.5 of 200.
  EXPECT_DOUBLE_EQ(at500.x, 93.75);
  EXPECT_DOUBLE_EQ(at500.y, 187.5);

  Animation step =
      parseOk(oneLayer("", "layer = star/rotation\nvalue = 10<step>90\ntime = 0/1000\n"));
  // A step keeps its start value for the whole span and jumps only once the end time has passed.
  EXPECT_EQ(loom::anim::evaluate(step, 0, 0).rotation, 10);
  EXPECT_EQ(loom::anim::evaluate(step, 0, 999).rotation, 10);
  EXPECT_EQ(loom::anim::evaluate(step, 0, 1001).rotation, 90);
}

TEST(AnimData, InAndOutPointDecideVisibility) {
  Animation a = parseOk(oneLayer("inPoint = 500\noutPoint = 1500\n",
                                 "layer = star/alpha\nvalue = 0<linear>1\ntime = 0/1000\n"));
  // The in point is inclusive and the out point exclusive: visible at 500 and 1499, hidden at
  // 1500.
  EXPECT_FALSE(loom::anim::evaluate(a, 0, 400).visible);
  EXPECT_TRUE(loom::anim::evaluate(a, 0, 500).visible);
  EXPECT_TRUE(loom::anim::evaluate(a, 0, 1499).visible);
  EXPECT_FALSE(loom::anim::evaluate(a, 0, 1500).visible);
  // A hidden layer's keyframes are left alone.
  LayerState s = loom::anim::initialState(a.layer[0]);
  // 0.3 differs from both the layer's initial alpha of 1 and the 0.4 the keyframe would give at
  // 400, so either kind of write would show.
  s.alpha = 0.3;
  loom::anim::apply(a, 0, 400, s);
  EXPECT_EQ(s.alpha, 0.3);
  EXPECT_FALSE(loom::anim::initialState(a.layer[0]).visible);  // layers are created hidden
}

TEST(AnimData, KeyframeOrderAndUntouchedMoments) {
  Animation a = parseOk(oneLayer("",
                                 "layer = star/x\nvalue = 0<linear>100\ntime = 1000/2000\n"
                                 "layer = star/x\nvalue = 500<linear>600\ntime = 1500/2000\n"
                                 "layer = star/scale\nvalue = 1,1<linear>3,2\ntime = 0/1000\n"
                                 "layer = star/glow\nvalue = 0<linear>1\ntime = 0/1000\n"));
  // Before its first keyframe a property keeps the layer's initial value.
  EXPECT_EQ(loom::anim::evaluate(a, 0, 500).x, 360);
  // A quarter of the way through 1000/2000; the second x keyframe has not begun yet.
  EXPECT_DOUBLE_EQ(loom::anim::evaluate(a, 0, 1250).x, 25);
  // Both x keyframes are running here: the first alone would give 75, the second gives 500 + 100 *
  // 0.5.
  EXPECT_DOUBLE_EQ(loom::anim::evaluate(a, 0, 1750).x, 550);  // the later keyframe wins
  LayerState s = loom::anim::evaluate(a, 0, 500);
  // The two scale axes run separately: 1 to 3 and 1 to 2, each at its midpoint.
  EXPECT_DOUBLE_EQ(s.xScale, 2);
  EXPECT_DOUBLE_EQ(s.yScale, 1.5);
  EXPECT_EQ(s.get("glow"), 0.5);  // any other property under its own name
  // Exactly at a keyframe's end time the property stays as it stands.
  s.xScale = 2.9;
  loom::anim::apply(a, 0, 1000, s);
  // 2.9 is neither the running value nor the end value, so it survives only if nothing is written
  // at exactly 1000. One millisecond later the end value 3 is set.
  EXPECT_EQ(s.xScale, 2.9);
  loom::anim::apply(a, 0, 1001, s);
  EXPECT_EQ(s.xScale, 3);
}

TEST(AnimData, Interpolations) {
  struct Case {
    const char* name;
    double at25, at50, at75;
  };
  // Progress from 0 to 1 at each quarter. For example, smoothStep is 3t^2 - 2t^3, so 0.25 gives
  // 0.1875 - 0.03125 = 0.15625, and easeOutExpo is 1 - 2^(-10t), so 0.5 gives 1 - 1/32 = 0.96875.
  const Case cases[] = {
      {"linear", 0.25, 0.5, 0.75},
      {"smoothStep", 0.15625, 0.5, 0.84375},
      {"acceleration", 0.0625, 0.25, 0.5625},
      {"deceleration", 0.4375, 0.75, 0.9375},
      {"easeOut", 0.68359375, 0.9375, 0.99609375},
      {"easeInOut", 0.03125, 0.5, 0.96875},
      {"easeOutExpo", 0.82322330470336313, 0.96875, 0.99447572827198},
      {"step", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto interpolation = loom::anim::interpolationFromName(c.name);
    // Fatal, because the result is dereferenced in the lines below.
    ASSERT_TRUE(interpolation);
    EXPECT_NEAR(loom::anim::interpolate(*interpolation, 0, 1, 0.25), c.at25, 1e-9);
    EXPECT_NEAR(loom::anim::interpolate(*interpolation, 0, 1, 0.5), c.at50, 1e-9);
    EXPECT_NEAR(loom::anim::interpolate(*interpolation, 0, 1, 0.75), c.at75, 1e-9);
    EXPECT_NEAR(loom::anim::interpolate(*interpolation, 10, 20, 0), 10, 1e-9);
    // Through the file: value 10 -> 30 over 0/100 at t = 50.
    Animation a = parseOk(oneLayer(
        "", std::string("layer = star/alpha\nvalue = 10<") + c.name + ">30\ntime = 0/100\n"));
    // For easeOut this expects 10 + 20 * 0.9375 = 28.75; for step it stays at 10.
    EXPECT_NEAR(loom::anim::evaluate(a, 0, 50).alpha, 10 + 20 * c.at50, 1e-9);
  }
  // An unknown name gives an empty result, not a default curve.
  EXPECT_FALSE(loom::anim::interpolationFromName("bounce"));
}

TEST(AnimData, CarriageReturnsAreIgnored) {
  std::string unix = oneLayer(
      "inPoint = 100\n", "layer = star/position\nvalue = 0,0<easeOut>100,200\ntime = 0/1000\n");
  std::string dos;
  // Every line now ends in "\r\n". The names checked below stand last on their lines, so a
  // carriage return left in place would become part of them and fail the comparison.
  for (char ch : unix) dos += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  Animation a = parseOk(dos);
  ASSERT_EQ(a.layer.size(), 1u);
  EXPECT_EQ(a.layer[0].layerName, "star");
  EXPECT_EQ(a.layer[0].blendmode, "add");
  ASSERT_EQ(a.layer[0].keyframe.size(), 1u);
  EXPECT_EQ(a.layer[0].keyframe[0].targetProp, "position");
  EXPECT_DOUBLE_EQ(loom::anim::evaluate(a, 0, 500).y, 187.5);
  EXPECT_EQ(a.layer[0].inPoint, 100);
}

TEST(AnimData, MalformedInputFailsClearly) {
  struct Case {
    const char* what;
    std::string text;
    const char* where;
  };
  const std::string kf = "layer = star/alpha\nvalue = 0<linear>1\ntime = 0/1000\n";
  const Case cases[] = {
      {"line without ' = ' in a layer", "#newLayer\nlayerName=star\n#endLayer\n", "line 2"},
      {"blank line in a keyframe block", oneLayer("", "layer = star/alpha\n\n"), "line 13"},
      {"layer block never closed", "#newLayer\nlayerName = star\n", "#endLayer"},
      {"keyframe block never closed", "#newLayer\n#endLayer\n#keyframe\n" + kf, "#endData"},
      {"keyframe before any layer", "#keyframe\n" + kf + "#endData\n", "line 1"},
      {"value before its layer line", oneLayer("", "value = 0<linear>1\n"), "line 12"},
      {"unknown interpolation", oneLayer("", "layer = star/alpha\nvalue = 0<wobble>1\n"),
       "line 13"},
      {"value without interpolation", oneLayer("", "layer = star/alpha\nvalue = 0,1\n"), "line 13"},
      {"position with one number", oneLayer("", "layer = star/position\nvalue = 0<linear>1\n"),
       "line 13"},
      {"time without a slash", oneLayer("", "layer = star/alpha\ntime = 0-1000\n"), "line 13"},
      {"keyframe without time", oneLayer("", "layer = star/alpha\nvalue = 0<linear>1\n"),
       "without value or time"},
      {"layer without property", oneLayer("", "layer = star\n"), "line 12"},
      {"bad number", "#newLayer\nalpha = half\n#endLayer\n", "line 2"},
      {"bad length", "#length\n", "line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto parsed = loom::anim::parse(c.text);
    EXPECT_FALSE(parsed);
    EXPECT_NE(parsed.error.find(c.where), std::string::npos) << parsed.error;
  }
  EXPECT_TRUE(loom::anim::parse(""));  // an empty file is an empty animation
}

TEST(AnimData, LoadsFromTheResourceDirectoryAndEvaluatesEveryLayer) {
  namespace fs = std::filesystem;
  // The directory configuration is shared by the whole process, so it is kept here and put back
  // once both loads are done.
  const engine::DirConfig saved = engine::files::config();
  // The process id keeps test processes running side by side out of each other's directory.
  const fs::path root = fs::temp_directory_path() / ("loom-anim-" + std::to_string(getpid()));
  engine::DirConfig c = saved;
  c.resource = root.string();
  engine::files::configure(c);
  // The second layer is added after "#endData" to show that layers may follow a keyframe block; it
  // has no keyframes and only an in point of 1000.
  ASSERT_TRUE(engine::files::writeFile(
      (root / "res/anims/intro_varenne/data.anim").string(),
      oneLayer("inPoint = 0\n", "layer = star/alpha\nvalue = 0<linear>1\ntime = 0/1000\n") +
          "#newLayer\nlayerName = planet\ninPoint = 1000\n#endLayer\n"));
  auto loaded = loom::anim::load("res/anims/intro_varenne/");
  auto missing = loom::anim::load("res/anims/intro_nowhere/");
  // Restored and cleaned up before the results are checked, since a failing ASSERT leaves the test
  // at once.
  engine::files::configure(saved);
  fs::remove_all(root);

  ASSERT_TRUE(loaded) << loaded.error;
  EXPECT_EQ(loaded.animation->path, "res/anims/intro_varenne/");
  EXPECT_FALSE(missing);
  // The message names the path as the caller gave it, without the temporary root.
  EXPECT_EQ(missing.error, "File not exists: res/anims/intro_nowhere/data.anim");

  std::vector<LayerState> states = loom::anim::initialStates(*loaded.animation);
  ASSERT_EQ(states.size(), 2u);
  // States match layers by index. At 500 the star is halfway through its fade and the planet is
  // still hidden; at 1200 the planet has appeared and the star keeps its end value 1.
  loom::anim::applyAll(*loaded.animation, 500, states);
  EXPECT_TRUE(states[0].visible);
  EXPECT_DOUBLE_EQ(states[0].alpha, 0.5);
  EXPECT_FALSE(states[1].visible);
  loom::anim::applyAll(*loaded.animation, 1200, states);
  EXPECT_TRUE(states[1].visible);
  EXPECT_EQ(states[0].alpha, 1);
}

TEST(AnimData, PlayheadRunsToTheLengthOnce) {
  loom::anim::Playhead p;
  p.start(1000, 0);
  int finished = 0;
  double lastT = 0, endedAt = 0;
  // 200 frames at 60 per second cover about 3333 ms, well past the length of 2000, so the ticks
  // after the end are exercised too and must not report a second finish.
  for (int frame = 1; frame <= 200; ++frame) {
    const double now = 1000 + frame * 1000.0 / 60;
    if (auto tick = p.tick(now, 2000)) {
      lastT = tick->t;
      if (tick->finished) {
        ++finished;
        endedAt = now - 1000;
      }
    }
  }
  EXPECT_EQ(finished, 1);
  EXPECT_GE(lastT, 2000);
  // The end is noticed on the first frame at or after 2000, so it may come up to one frame late.
  // The tick's own time may overshoot, while `updateTime` stops at exactly 2000.
  EXPECT_NEAR(endedAt, 2000, 1000.0 / 60);
  EXPECT_EQ(p.updateTime, 2000);
  EXPECT_FALSE(p.isPlaying);

  // An offset and the time scale shift the clock; scrubbing marks it not playing but the
  // running advance goes on until it is stopped.
  p.start(0, 500);
  p.timeScale = 2;
  // The offset is added unscaled: 500 + 100 * 2 = 700.
  EXPECT_DOUBLE_EQ(p.tick(100, 2000)->t, 700);
  EXPECT_EQ(p.scrub(1200), 1200);
  EXPECT_EQ(p.updateTime, 1200);
  EXPECT_FALSE(p.isPlaying);
  EXPECT_TRUE(p.tick(200, 2000));
  p.stop();
  // Only `stop` ends the advance; from then on a tick returns nothing.
  EXPECT_FALSE(p.tick(300, 2000));
}

}  // namespace

namespace loom::anim {
namespace {

// Converting a double outside int's range is undefined in C++, so such sizes must fail the parse
// instead of being converted: 1e300 lies far above the range and -3e9 below it. A fraction that
// fits is cut off, not rounded, so 720.9 becomes 720.
TEST(AnimData, ResolutionBeyondAnIntIsRefused) {
  EXPECT_FALSE(parse("#length 10\n#resolution 1e300,1\n"));
  EXPECT_FALSE(parse("#length 10\n#resolution 1,-3e9\n"));
  const auto fits = parse("#length 10\n#resolution 720.9,1280\n");
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits.animation->width, 720);
}

}  // namespace
}  // namespace loom::anim
