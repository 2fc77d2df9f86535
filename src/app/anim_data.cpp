/*
 * Turns the line-based text of an animation into an Animation and computes layer states from it at
 * a given time. load reads the text and hands it to parse, where a Parser walks the lines once and
 * yields either the whole model or the first error with its line number. Evaluation is separate:
 * initialState seeds a LayerState from a layer, and apply writes keyframe values over it, so a
 * caller that keeps its states carries values from frame to frame. Playhead turns the caller's
 * clock into the time to evaluate.
 */
#include "app/anim_data.h"

#include <charconv>
#include <cmath>

#include "base/number_text.h"
#include "engine/io/files.h"
#include "engine/log.h"

namespace loom::anim {

namespace {

struct NamedInterpolation {
  std::string_view name;
  Interpolation value;
};
constexpr NamedInterpolation kInterpolations[] = {
    {"linear", Interpolation::Linear},
    {"smoothStep", Interpolation::SmoothStep},
    {"acceleration", Interpolation::Acceleration},
    {"deceleration", Interpolation::Deceleration},
    {"easeOut", Interpolation::EaseOut},
    {"easeInOut", Interpolation::EaseInOut},
    {"easeOutExpo", Interpolation::EaseOutExpo},
    {"step", Interpolation::Step},
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Blanks and one leading plus sign go before parseDecimal sees the text, so " +1.5 " is read as
// "1.5". Infinities and NaN count as failures, which keeps parsed numbers in the model finite.
std::optional<double> number(std::string_view s) {
  s = trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  const auto v = base::parseDecimal(s);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

// "a<sep>b" → two numbers.
std::optional<KeyValue> pair(std::string_view s, char sep) {
  // Splits at the first separator and trims each side in number, so "360, 640" gives {360, 640}.
  // One bad side fails the whole pair.
  const size_t at = s.find(sep);
  if (at == std::string_view::npos) return std::nullopt;
  auto a = number(s.substr(0, at));
  auto b = number(s.substr(at + 1));
  if (!a || !b) return std::nullopt;
  return KeyValue{*a, *b};
}

bool isPairProp(std::string_view prop) {
  return prop == "position" || prop == "scale";
}

std::optional<KeyValue> keyValue(std::string_view s, bool twoNumbers) {
  if (twoNumbers) return pair(s, ',');
  auto v = number(s);
  if (!v) return std::nullopt;
  return KeyValue{*v, 0};
}

// Good for one text: run moves anim_ out, and the line count, open block and pending keyframe live
// in members. block_ selects the handler for a line, while keyframe_ gathers one record until the
// next "layer" line or "#endData" closes it.
class Parser {
 public:
  explicit Parser(bool debugMode) : debug_(debugMode) {}

  ParseResult run(std::string_view text) {
    anim_.debugMode = debug_;
    while (!text.empty()) {
      const size_t nl = text.find('\n');
      // Without a newline, nl is npos and substr takes the rest, so a last line that lacks a line
      // end is still parsed.
      std::string_view line = text.substr(0, nl);
      text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
      ++lineNo_;
      // A CR before the line end is not part of any name, marker or value.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!step(line)) return fail();
    }
    if (block_ != Block::None) {
      error_ = block_ == Block::Layer ? "layer block without #endLayer"
                                      : "keyframe block without #endData";
      return fail();
    }
    if (keyframe_ && !finishKeyframe()) return fail();
    return ParseResult{std::move(anim_), {}};
  }

 private:
  enum class Block { None, Layer, Keyframe };

  bool step(std::string_view line) {
    switch (block_) {
      case Block::None:
        return outside(line);
      case Block::Layer:
        // Markers must match the whole line. "#endLayer" with a trailing blank goes to entry
        // instead and fails there for want of " = ", as does an empty line inside a block.
        if (line == "#endLayer") {
          block_ = Block::None;
          if (debug_) engine::log("anim layer " + anim_.layer.back().layerName);
          return true;
        }
        return entry(line, &Parser::layerLine);
      case Block::Keyframe:
        if (line == "#endData") {
          block_ = Block::None;
          // The last record has no following "layer" line to close it, so the end marker does.
          // This comes before the log so that the count includes it.
          if (keyframe_ && !finishKeyframe()) return false;
          if (debug_) engine::log("anim keyframes " + std::to_string(keyframeCount_));
          return true;
        }
        return entry(line, &Parser::keyframeLine);
    }
    return true;
  }

  bool outside(std::string_view line) {
    if (line == "#newLayer") {
      anim_.layer.emplace_back();
      block_ = Block::Layer;
      return true;
    }
    if (line == "#keyframe") {
      // keyframeLine attaches records to the last layer, so at least one has to exist.
      if (anim_.layer.empty()) return error("#keyframe before any layer");
      block_ = Block::Keyframe;
      keyframeCount_ = 0;
      return true;
    }
    if (line.starts_with("#length")) {
      // "#length" has 7 characters and the eighth is skipped as the separator, so "#length 2500"
      // gives 2500. The size test comes first because substr(8) would throw on a bare "#length".
      auto v = line.size() > 8 ? number(line.substr(8)) : std::nullopt;
      if (!v) return error("bad #length");
      anim_.length = *v;
      if (debug_) engine::log("anim length " + std::to_string(anim_.length));
      return true;
    }
    if (line.starts_with("#resolution")) {
      // Same scheme with 11 characters and a separator: "#resolution 720,1280" gives 720 and 1280.
      auto v = line.size() > 12 ? pair(line.substr(12), ',') : std::nullopt;
      // A size beyond int cannot be stored (converting it would be undefined).
      constexpr double kMaxSide = 1 << 30;
      if (!v || std::abs(v->x) > kMaxSide || std::abs(v->y) > kMaxSide)
        return error("bad #resolution");
      anim_.width = static_cast<int>(v->x);
      anim_.height = static_cast<int>(v->y);
      return true;
    }
    return true;  // anything else outside a block is a comment
  }

  using LineHandler = bool (Parser::*)(std::string_view name, std::string_view value);
  bool entry(std::string_view line, LineHandler handler) {
    // The first " = " splits the line, so a value may contain another one. Neither part is trimmed
    // here: an indented name matches no known field.
    const size_t eq = line.find(" = ");
    if (eq == std::string_view::npos) return error("expected \"name = value\"");
    return (this->*handler)(line.substr(0, eq), line.substr(eq + 3));
  }

  bool layerLine(std::string_view name, std::string_view value) {
    Layer& layer = anim_.layer.back();
    if (name == "layerName" || name == "blendmode") {
      (name == "layerName" ? layer.layerName : layer.blendmode) = std::string(value);
      layer.keyframe.clear();
      return true;
    }
    if (name == "position" || name == "scale") {
      auto v = pair(value, ',');
      if (!v) return error("bad " + std::string(name));
      (name == "position" ? layer.position : layer.scale) = *v;
      return true;
    }
    // Picks the destination first so that the four numeric fields share one parse and one error.
    // An unknown name returns before its value is looked at, so that value need not be a number.
    double* target = name == "alpha"      ? &layer.alpha
                     : name == "rotation" ? &layer.rotation
                     : name == "inPoint"  ? &layer.inPoint
                     : name == "outPoint" ? &layer.outPoint
                                          : nullptr;
    if (!target) return true;  // unknown layer fields are ignored
    auto v = number(value);
    if (!v) return error("bad " + std::string(name));
    *target = *v;
    return true;
  }

  bool keyframeLine(std::string_view name, std::string_view value) {
    if (name == "layer") {
      // A new "layer" line closes the record before it. If that record is incomplete, the error
      // carries the number of this line, not of the record's own.
      if (keyframe_ && !finishKeyframe()) return false;
      // The last slash separates the property, so a layer name may itself contain slashes:
      // "ui/title/alpha" targets "alpha".
      const size_t slash = value.rfind('/');
      if (slash == std::string_view::npos || slash + 1 == value.size())
        return error("layer needs \"name/property\"");
      keyframe_ = Keyframe{};
      // The name before the slash is not looked up. The target is the latest layer read, so a
      // keyframe block has to follow its own layer block and precede the next one.
      keyframe_->targetLayer = static_cast<int>(anim_.layer.size() - 1);
      keyframe_->targetProp = std::string(value.substr(slash + 1));
      hasValue_ = hasTime_ = false;
      return true;
    }
    if (name != "value" && name != "time") return true;  // unknown keys are ignored
    if (!keyframe_) return error(std::string(name) + " before any layer line");
    if (name == "time") {
      auto v = pair(value, '/');
      if (!v) return error("time needs \"start/end\"");
      keyframe_->startTime = v->x;
      keyframe_->endTime = v->y;
      hasTime_ = true;
      return true;
    }
    const size_t open = value.find('<');
    // Searching for '>' from '<' onward keeps the length below from going negative. In
    // "0<linear>1" open is 1 and close is 8, so 6 characters are taken: "linear".
    const size_t close = value.find('>', open == std::string_view::npos ? 0 : open);
    if (open == std::string_view::npos || close == std::string_view::npos)
      return error("value needs \"start<interpolation>end\"");
    auto interpolation = interpolationFromName(trim(value.substr(open + 1, close - open - 1)));
    if (!interpolation) return error("unknown interpolation");
    // The property named on the "layer" line decides how many numbers each side holds:
    // "0,100<linear>360,100" fits "position", "0<linear>1" fits "alpha".
    const bool two = isPairProp(keyframe_->targetProp);
    auto a = keyValue(value.substr(0, open), two);
    auto b = keyValue(value.substr(close + 1), two);
    if (!a || !b) return error("bad value numbers");
    keyframe_->startValue = *a;
    keyframe_->endValue = *b;
    keyframe_->interpolation = *interpolation;
    hasValue_ = true;
    return true;
  }

  bool finishKeyframe() {
    if (!hasValue_ || !hasTime_) return error("keyframe without value or time");
    // Records are appended in file order, which apply depends on when several of them drive one
    // property.
    Layer& layer = anim_.layer[keyframe_->targetLayer];
    layer.keyframe.push_back(std::move(*keyframe_));
    // Moving from the optional leaves it engaged, so without this reset the emptied record would
    // be appended again at the next close.
    keyframe_.reset();
    ++keyframeCount_;
    return true;
  }

  // Returns false so that a handler can store its message and abort in one return statement; fail
  // adds the line number later.
  bool error(std::string message) {
    error_ = std::move(message);
    return false;
  }

  ParseResult fail() {
    return ParseResult{std::nullopt, "line " + std::to_string(lineNo_) + ": " + error_};
  }

  bool debug_;
  Animation anim_;
  Block block_ = Block::None;
  std::optional<Keyframe> keyframe_;
  bool hasValue_ = false;
  bool hasTime_ = false;
  int keyframeCount_ = 0;
  int lineNo_ = 0;
  std::string error_;
};

// Splits the pair properties into their two fields, since LayerState::set does not know their
// names. "position" and "x" write the same field, so the later keyframe in the list wins.
void setProperty(LayerState& state, std::string_view prop, const KeyValue& v) {
  if (prop == "position") {
    state.x = v.x;
    state.y = v.y;
  } else if (prop == "scale") {
    state.xScale = v.x;
    state.yScale = v.y;
  } else {
    state.set(prop, v.x);
  }
}

}  // namespace

std::optional<Interpolation> interpolationFromName(std::string_view name) {
  for (const auto& entry : kInterpolations)
    if (entry.name == name) return entry.value;
  return std::nullopt;
}

// At f = 0.5 SmoothStep gives 0.5, Acceleration 0.25, Deceleration 0.75 and EaseOut 0.9375.
double ease(Interpolation interpolation, double f) {
  switch (interpolation) {
    case Interpolation::Linear:
      return f;
    case Interpolation::SmoothStep:
      return f * f * (3 - 2 * f);
    case Interpolation::Acceleration:
      return f * f;
    case Interpolation::Deceleration:
      return 1 - (1 - f) * (1 - f);
    case Interpolation::EaseOut:
      return 1 - std::pow(1 - f, 4);
    case Interpolation::EaseInOut:
      // The halves meet at f = 0.5: 8 * 0.0625 is 0.5, and so is 1 - 1 / 2.
      return f < 0.5 ? 8 * std::pow(f, 4) : 1 - std::pow(2 - 2 * f, 4) / 2;
    case Interpolation::EaseOutExpo:
      // Ends just short of 1, at 1 - 1/1024 for f = 1. apply writes the exact end value once the
      // keyframe is past.
      return 1 - std::pow(2.0, -10 * f);
    case Interpolation::Step:
      return 0;
  }
  return f;
}

double interpolate(Interpolation interpolation, double a, double b, double f) {
  if (interpolation == Interpolation::Step) return a;
  const double g = ease(interpolation, f);
  return (1 - g) * a + g * b;
}

ParseResult parse(std::string_view text, bool debugMode) {
  return Parser(debugMode).run(text);
}

ParseResult load(const std::string& path, bool debugMode) {
  // Plain concatenation, so path has to end with a slash.
  const std::string name = path + "data.anim";
  auto text = engine::files::readFile(engine::files::pathFor(name, engine::Dir::Resource));
  if (!text) return ParseResult{std::nullopt, "File not exists: " + name};
  ParseResult parsed = parse(*text, debugMode);
  if (parsed.animation)
    parsed.animation->path = path;
  else
    parsed.error = "Animation unreadable: " + name + " " + parsed.error;
  return parsed;
}

void LayerState::set(std::string_view prop, double value) {
  if (prop == "x")
    x = value;
  else if (prop == "y")
    y = value;
  else if (prop == "xScale")
    xScale = value;
  else if (prop == "yScale")
    yScale = value;
  else if (prop == "alpha")
    alpha = value;
  else if (prop == "rotation")
    rotation = value;
  else {
    // Updating an existing entry in place keeps one entry per name, however many frames write it.
    for (auto& [name, v] : others)
      if (name == prop) {
        v = value;
        return;
      }
    others.emplace_back(std::string(prop), value);
  }
}

std::optional<double> LayerState::get(std::string_view prop) const {
  if (prop == "x") return x;
  if (prop == "y") return y;
  if (prop == "xScale") return xScale;
  if (prop == "yScale") return yScale;
  if (prop == "alpha") return alpha;
  if (prop == "rotation") return rotation;
  for (const auto& [name, v] : others)
    if (name == prop) return v;
  return std::nullopt;
}

LayerState initialState(const Layer& layer) {
  LayerState s;
  s.visible = false;
  s.x = layer.position.x;
  s.y = layer.position.y;
  s.xScale = layer.scale.x;
  s.yScale = layer.scale.y;
  s.alpha = layer.alpha;
  s.rotation = layer.rotation;
  return s;
}

void apply(const Animation& animation, size_t index, double t, LayerState& state) {
  if (index >= animation.layer.size()) return;
  const Layer& layer = animation.layer[index];
  // The half-open range lets one layer end at 500 and another begin at 500 without both showing at
  // that moment.
  state.visible = layer.inPoint <= t && t < layer.outPoint;
  if (!state.visible) return;
  for (const Keyframe& k : layer.keyframe) {
    if (k.startTime <= t && t < k.endTime) {
      // The condition above implies endTime > startTime, so the divisor is positive. From 200 to
      // 600, t = 300 gives f = 0.25.
      const double f = (t - k.startTime) / (k.endTime - k.startTime);
      const KeyValue v{interpolate(k.interpolation, k.startValue.x, k.endValue.x, f),
                       interpolate(k.interpolation, k.startValue.y, k.endValue.y, f)};
      setProperty(state, k.targetProp, v);
    } else if (k.endTime < t) {
      // Finished keyframes rewrite their end value on every call, so list order matters. With
      // alpha keyframes over 0–100 and 200–300, at t = 250 the first writes its end value and the
      // second then overwrites it; listed the other way round, the finished one would win.
      setProperty(state, k.targetProp, k.endValue);
    }
  }
}

LayerState evaluate(const Animation& animation, size_t index, double t) {
  if (index >= animation.layer.size()) return LayerState{};
  LayerState state = initialState(animation.layer[index]);
  apply(animation, index, t, state);
  return state;
}

std::vector<LayerState> initialStates(const Animation& animation) {
  std::vector<LayerState> states;
  for (const Layer& layer : animation.layer) states.push_back(initialState(layer));
  return states;
}

void applyAll(const Animation& animation, double t, std::vector<LayerState>& states) {
  // An empty or mismatched vector is rebuilt from the initial states, which also discards values
  // carried over from earlier frames.
  if (states.size() != animation.layer.size()) states = initialStates(animation);
  for (size_t i = 0; i < states.size(); ++i) apply(animation, i, t, states[i]);
}

void Playhead::start(double now, double fromOffset) {
  stop();
  startMoment = now;
  offset = fromOffset;
  updateTime = fromOffset;
  running = isPlaying = true;
}

std::optional<Playhead::Tick> Playhead::tick(double now, double length) {
  if (!running) return std::nullopt;
  // With startMoment 1000, now 1500, timeScale 2 and offset 100, t is 1100. The scale applies to
  // elapsed time only, not to the offset.
  const double t = (now - startMoment) * timeScale + offset;
  updateTime = t;
  if (t < length) return Tick{t, false};
  // Only updateTime is clamped. With length 1000 and t = 1100 it becomes 1000, while the tick
  // still carries 1100, so keyframes ending exactly at the length take their end value.
  updateTime = length;
  stop();
  return Tick{t, true};
}

// startMoment and offset stay as they were, so a clock still running computes its next tick as if
// no scrub had happened.
double Playhead::scrub(double time) {
  updateTime = time;
  isPlaying = false;
  return time;
}

}  // namespace loom::anim
