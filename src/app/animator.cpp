/*
 * Builds display nodes for a parsed animation and drives them from a frame listener. On each frame
 * the playhead gives a time, applyAll updates the kept states, and copyState writes them onto the
 * nodes. Layers, states and nodes share one index. An ordinary playback lives as long as its owner
 * holds it, whereas an instance is held by its own listener and removes itself at the end.
 */
#include "app/animator.h"

#include "app/game_context.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "engine/io/files.h"
#include "engine/log.h"

namespace loom::animator {
namespace {

engine::BlendMode blendOf(const std::string& name) {
  if (name == "add") return engine::BlendMode::Add;
  if (name == "screen") return engine::BlendMode::Screen;
  return engine::BlendMode::Normal;
}

void copyState(const anim::LayerState& s, engine::Node& node) {
  node.isVisible = s.visible;
  node.x = s.x;
  node.y = s.y;
  node.xScale = s.xScale;
  node.yScale = s.yScale;
  node.alpha = s.alpha;
  node.rotation = s.rotation;
  // Of the extra properties only these two reach the node; others stay in the state without
  // effect.
  for (const auto& [name, value] : s.others) {
    if (name == "width") node.width = value;
    if (name == "height") node.height = value;
  }
}

}  // namespace

AnimatorPtr loadAnimator(const std::string& path, bool debugMode) {
  anim::ParseResult parsed = anim::load(path, debugMode);
  if (!parsed) {
    engine::log(parsed.error);
    return nullptr;
  }
  auto a = std::make_shared<Animator>();
  a->animation = std::move(*parsed.animation);
  a->container =
      engine::display::newContainer(nullptr, engine::kScreenWidth, engine::kScreenHeight);
  a->container->name = "animator:" + path;
  a->container->x = engine::kScreenWidth / 2;
  a->container->y = engine::kScreenHeight / 2;
  a->handle = engine::display::newGroup(a->container.get());
  // Shifts the origin from the container's centre to the screen's top left corner: with 720 ×
  // 1280, a child at (360, 640) sits in the middle.
  a->handle->x = -engine::kScreenWidth / 2;
  a->handle->y = -engine::kScreenHeight / 2;

  a->states = anim::initialStates(a->animation);
  for (size_t i = 0; i < a->animation.layer.size(); ++i) {
    const anim::Layer& layer = a->animation.layer[i];
    const std::string image = a->animation.path + layer.layerName + ".png";
    if (!engine::files::exists(resourcePath(image))) {
      if (debugMode) engine::log("layer image missing: " + image);
      // The empty reference holds the layer's place, so later nodes keep the same index as their
      // states; show skips it.
      a->layerNodes.emplace_back();
      continue;
    }
    auto node = engine::display::newImage(a->handle.get(), image);
    node->name = layer.layerName;
    node->blendMode = blendOf(layer.blendmode);
    copyState(a->states[i], *node);
    a->layerNodes.push_back(node);
    if (debugMode) engine::log("layer loaded: " + image);
  }
  return a;
}

void Animator::start(double offset) {
  if (removed_) return;
  stop();
  auto& e = engine::Engine::current();
  playhead.start(e.now(), offset);
  std::weak_ptr<Animator> weak = weak_from_this();
  // An instance has no other owner: its listener keeps it until it is done.
  AnimatorPtr keep = isInstance ? shared_from_this() : nullptr;
  // The listener needs its own id to remove itself, but add returns that id only after the lambda
  // is built. The shared slot is filled afterwards.
  auto id = std::make_shared<engine::FrameListeners::Id>(0);
  *id = listener_ = e.frameListeners().add([weak, keep, id](double now) {
    if (auto self = weak.lock())
      self->frame(now);
    else  // dropped by its owner without remove()
      engine::Engine::current().frameListeners().remove(*id);
  });
}

void Animator::frame(double now) {
  auto tick = playhead.tick(now, animation.length);
  if (!tick) return;
  // Drawn before the finished test, so the last frame also reaches the screen.
  show(tick->t);
  if (!tick->finished) return;
  if (listener_) engine::Engine::current().frameListeners().remove(listener_);
  listener_ = 0;
  if (!isInstance) return;
  auto self = shared_from_this();  // remove() drops the listener that owned us
  remove();
  // Emptying the member before the call means the callback runs at most once.
  auto done = std::move(onComplete);
  onComplete = nullptr;
  if (done) done();
}

void Animator::show(double t) {
  anim::applyAll(animation, t, states);
  for (size_t i = 0; i < layerNodes.size(); ++i)
    if (auto node = layerNodes[i].lock()) copyState(states[i], *node);
}

void Animator::play(double offset) {
  isInstance = false;
  start(offset);
}

void Animator::instancePlay(double offset, std::function<void()> callback) {
  isInstance = true;
  onComplete = std::move(callback);
  start(offset);
}

void Animator::stop() {
  playhead.stop();
  // Without a running engine there is no listener list to reach, so only the id is cleared.
  if (listener_ && engine::Engine::running())
    engine::Engine::current().frameListeners().remove(listener_);
  listener_ = 0;
}

void Animator::scrubbing(double time) {
  if (removed_) return;
  show(playhead.scrub(time));
}

// Final: start and scrubbing do nothing afterwards, and onComplete is not run from here. The
// caller must hold a reference during the call, because stop drops the one an instance's listener
// keeps.
void Animator::remove() {
  if (removed_) return;
  stop();
  removed_ = true;
  if (container) container->removeSelf();
}

}  // namespace loom::animator

namespace loom {

void GameContext::playAnimInstance(const std::string& aniName, std::function<void()> onComplete) {
  auto a = animator::loadAnimator("res/anims/" + aniName + "/");
  if (!a) {
    // The caller goes on in onComplete (story mode starts the chapter there).
    if (onComplete)
      engine::Engine::current().timers().performWithDelay(0, [onComplete] { onComplete(); });
    return;
  }
  // The local pointer ends with this function; the listener's reference carries the instance to
  // its last frame.
  a->instancePlay(0, std::move(onComplete));
}

}  // namespace loom
