// Keyframe animations ("data.anim"): the parsed model and its evaluation at a time, free of any
// display. The animator binds this to display nodes: it keeps one LayerState per layer (the
// node's current properties), calls apply() for every layer each frame and copies the state
// onto the node.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace loom::anim {

enum class Interpolation {
  Linear,
  SmoothStep,
  Acceleration,
  Deceleration,
  EaseOut,
  EaseInOut,
  EaseOutExpo,
  Step,
};

// Name as written in "data.anim" ("linear", "smoothStep", ...); nullopt when unknown.
std::optional<Interpolation> interpolationFromName(std::string_view name);
// The eased fraction of the way from start to end at fraction f (0 ≤ f < 1) of the keyframe.
double ease(Interpolation interpolation, double f);
// L(a, b, ease(f)); "step" gives a.
double interpolate(Interpolation interpolation, double a, double b, double f);

// A keyframe value: x and y for "position" and "scale"; numeric properties use x only.
struct KeyValue {
  double x = 0;
  double y = 0;
};

struct Keyframe {
  int targetLayer = 0;     // position of the layer in Animation::layer
  std::string targetProp;  // "position", "scale", "alpha", "rotation", "x", "y", ...
  KeyValue startValue;
  KeyValue endValue;
  Interpolation interpolation = Interpolation::Linear;
  double startTime = 0;
  double endTime = 0;
};

struct Layer {
  std::string layerName;  // image file name without ".png"
  std::string blendmode = "normal";
  KeyValue position;  // screen units
  KeyValue scale{1, 1};
  double alpha = 1;
  double rotation = 0;      // degrees
  double inPoint = 0;       // visible from here ...
  double outPoint = 1e300;  // ... until here (a layer without an outPoint never hides again)
  std::vector<Keyframe> keyframe;
};

struct Animation {
  std::vector<Layer> layer;
  double length = 0;  // ms
  int width = 0;      // authored size, not used for drawing
  int height = 0;
  std::string path;  // folder, e.g. "res/anims/intro_varenne/"
  bool debugMode = false;
};

struct ParseResult {
  std::optional<Animation> animation;  // set on success
  std::string error;                   // "line 12: ..." on failure
  explicit operator bool() const { return animation.has_value(); }
};

// Parses the text of a "data.anim". With debugMode each block read is logged.
ParseResult parse(std::string_view text, bool debugMode = false);

// Reads `path` + "data.anim" from the resource directory (path like "res/anims/intro_varenne/")
// and parses it; the result carries `path`. A missing file, or a line that does not parse, is a
// failure naming the file (and the line).
ParseResult load(const std::string& path, bool debugMode = false);

// A layer's display properties. Properties outside the fixed set land in `others`.
struct LayerState {
  bool visible = false;
  double x = 0;
  double y = 0;
  double xScale = 1;
  double yScale = 1;
  double alpha = 1;
  double rotation = 0;
  std::vector<std::pair<std::string, double>> others;

  void set(std::string_view prop, double value);
  std::optional<double> get(std::string_view prop) const;
};

// The layer as created: its initial values, hidden.
LayerState initialState(const Layer& layer);

// Evaluates layer `index` at time t onto `state`, which holds the layer's current properties:
// inside [inPoint, outPoint) it is shown and its keyframes act in list order; outside it is
// hidden and left alone. A keyframe before its start, or exactly at its end, leaves its property
// as it stands, so the result depends on `state` — the playback model of the animator.
void apply(const Animation& animation, size_t index, double t, LayerState& state);

// apply() on the layer's initial state: the layer at t as a fresh load would show it.
LayerState evaluate(const Animation& animation, size_t index, double t);

// Every layer's initial state, and one frame of evaluation over all of them (the binding loop:
// keep the vector beside the layer nodes, apply each frame, copy state i onto node i).
std::vector<LayerState> initialStates(const Animation& animation);
void applyAll(const Animation& animation, double t, std::vector<LayerState>& states);

// Playback clock of one animation. `running` is the per-frame advance; `isPlaying` is the
// animation's flag, which scrubbing clears without stopping the advance (callers stop first).
struct Playhead {
  double updateTime = 0;
  double timeScale = 1;
  bool isPlaying = false;
  bool running = false;
  double startMoment = 0;
  double offset = 0;

  // Restarts the clock: play / instancePlay from `fromOffset` ms at time `now`.
  void start(double now, double fromOffset);
  struct Tick {
    double t;       // evaluate the frame at this time
    bool finished;  // t reached the length: updateTime is now the length and the clock stopped
  };
  // One frame; nullopt while the clock is not running.
  std::optional<Tick> tick(double now, double length);
  void stop() { running = isPlaying = false; }
  // Returns the time to evaluate.
  double scrub(double time);
};

}  // namespace loom::anim
