/*
 * Creates named images, finds and presets nodes, and turns offset options into engine tweens.
 * Names given to images at creation are what childNamed later searches for. Both tween helpers
 * take timing from tweenOf and then fill in the targets from the object's current values, so the
 * result depends on where the object stands at the call.
 */
#include "app/display_utils.h"

#include "engine/display.h"
#include "engine/engine.h"

namespace loom {

using engine::NodePtr;

NodePtr newGroupAsChild(engine::Node* parent) { return engine::display::newGroup(parent); }

std::map<std::string, engine::NodeRef> newImageFromTable(engine::Node* parent,
                                                          const std::string& res,
                                                          const std::vector<std::string>& tables,
                                                          ImageDefaults defaultValue) {
  std::map<std::string, engine::NodeRef> made;
  if (!parent) return made;
  for (const std::string& name : tables) {
    NodePtr image = engine::display::newImage(parent, res + name + ".png");
    image->name = name;
    image->x = defaultValue.x;
    image->y = defaultValue.y;
    image->alpha = defaultValue.alpha;
    // A name listed twice makes two images, but the map keeps the second, which is also the one
    // childNamed finds.
    made[name] = image;
  }
  return made;
}

NodePtr childNamed(const engine::Node* parent, const std::string& name) {
  if (!parent) return nullptr;
  // Scanned from the back so that the newest of several equal names wins; nodes marked dead but
  // still in the list are passed over.
  for (auto it = parent->children.rbegin(); it != parent->children.rend(); ++it)
    if ((*it)->name == name && !(*it)->dead) return *it;
  return nullptr;
}

void setDefaultStatus(const std::vector<StatusPair>& targets) {
  for (const auto& [node, props] : targets) {
    if (!node || !props) continue;
    if (props->x) node->x = *props->x;
    if (props->y) node->y = *props->y;
    if (props->xScale) node->xScale = *props->xScale;
    if (props->yScale) node->yScale = *props->yScale;
    if (props->rotation) node->rotation = *props->rotation;
    if (props->alpha) node->alpha = *props->alpha;
    if (props->isVisible) node->isVisible = *props->isVisible;
  }
}

namespace {

// Carries over timing and the completion callback only; the caller fills in `to`.
engine::TweenParams tweenOf(const OriginParams& params) {
  engine::TweenParams t;
  t.time = params.time;
  t.delay = params.delay;
  t.easing = params.transition;
  t.onComplete = params.onComplete;
  return t;
}

}  // namespace

// A null object gives 0 and starts no tween, so onComplete does not run. The end point is whatever
// the object holds now: calling this while another tween moves it makes the in-between position
// the end.
engine::TweenId originFrom(const NodePtr& obj, const OriginParams& params) {
  if (!obj) return 0;
  engine::TweenParams t = tweenOf(params);
  // The current value must be saved as the target before it is overwritten. With alpha 0 on an
  // object at alpha 1, the object drops to 0 and tweens back to 1.
  auto absolute = [](const std::optional<double>& given, double& field,
                     std::optional<double>& target) {
    if (!given) return;
    target = field;
    field = *given;
  };
  // The offset is subtracted for the start: x = 30 on an object at 100 puts it at 70 and tweens to
  // 100.
  auto offset = [](const std::optional<double>& given, double& field,
                   std::optional<double>& target) {
    if (!given) return;
    target = field;
    field -= *given;
  };
  absolute(params.alpha, obj->alpha, t.to.alpha);
  absolute(params.xScale, obj->xScale, t.to.xScale);
  absolute(params.yScale, obj->yScale, t.to.yScale);
  offset(params.x, obj->x, t.to.x);
  offset(params.y, obj->y, t.to.y);
  offset(params.rotation, obj->rotation, t.to.rotation);
  return engine::Engine::current().tweens().to(obj, std::move(t));
}

// Leaves the object itself untouched until the tween runs. Here the offset is added: x = 30 on an
// object at 100 ends at 130.
engine::TweenId originTo(const NodePtr& obj, const OriginParams& params) {
  if (!obj) return 0;
  engine::TweenParams t = tweenOf(params);
  t.to.alpha = params.alpha;
  t.to.xScale = params.xScale;
  t.to.yScale = params.yScale;
  if (params.x) t.to.x = obj->x + *params.x;
  if (params.y) t.to.y = obj->y + *params.y;
  if (params.rotation) t.to.rotation = obj->rotation + *params.rotation;
  return engine::Engine::current().tweens().to(obj, std::move(t));
}

}  // namespace loom
