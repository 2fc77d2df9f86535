/*
 * Builds and ends the whole-screen option windows. Opening one makes the opener's handle, the view
 * with its cover, and a focus layer, to which buttons then add themselves; fading away removes the
 * view and runs a follow-up. All windows share one weak reference to the view opened last, so the
 * frame listener of an older window leaves the open-window flag alone while a newer one lives.
 */
#include "scenes/window_parts.h"

#include "app/game_context.h"
#include "app/popup_parts.h"
#include "engine/display.h"
#include "engine/engine.h"

namespace loom::windowParts {

using engine::NodePtr;
namespace display = engine::display;

namespace {
engine::NodeRef& newest() {
  static engine::NodeRef view;
  return view;
}
}  // namespace

// The handle's deleter moves onBackFunction into `kept` before freeing the object, so an opener
// may set the function and drop the handle at once. The deleter shares ownership of `kept` and so
// does not depend on this link still existing.
BackLink::BackLink(OptionWindowPtr& handle) : kept_(std::make_shared<std::function<void()>>()) {
  auto kept = kept_;
  handle = OptionWindowPtr(new OptionWindow, [kept](OptionWindow* w) {
    *kept = std::move(w->onBackFunction);
    delete w;
  });
  live_ = handle;
}

// The function is copied out and runs after the locked handle is released, so it may drop or
// replace the handle meanwhile. A default-made link has neither source and does nothing.
void BackLink::operator()() const {
  std::function<void()> fn;
  if (auto w = live_.lock())
    fn = w->onBackFunction;
  else if (kept_)
    fn = *kept_;
  if (fn) fn();
}

Window open(const std::string& name, const std::string& background, double fadeMs,
            std::shared_ptr<void> keep, std::function<void()> onEscape) {
  Window w;
  w.back = BackLink(w.handle);
  w.view = display::newGroup(nullptr);
  w.view->name = name;
  w.handle->view = w.view;
  auto cover = popup::parts::blockingBackground(w.view.get(), background);
  cover->onTap = [keep](const engine::TapEvent&) { return true; };
  w.view->alpha = 0;
  engine::Engine::current().tweens().to(w.view, {.to = {.alpha = 1}, .time = fadeMs});
  w.layer = ui::pushLayer(w.view);
  w.layer->onBack = std::move(onEscape);
  gameContext().isOptionWindowOpened = true;
  // A window that goes with its opener's screen, without closing, is no longer open either
  // (unless a newer one is).
  newest() = w.view;
  everyFrameWhile(w.view, {}, [] {
    auto n = newest().lock();
    if (!n || n->dead) gameContext().isOptionWindowOpened = false;
  });
  return w;
}

NodePtr button(Window& window, engine::Node* parent, const std::string& image, double x, double y,
               const std::string& name, std::function<void()> press) {
  auto b = display::newImage(parent, image);
  b->x = x, b->y = y;
  b->name = name;
  b->onTap = [press](const engine::TapEvent&) {
    press();
    return true;
  };
  window.layer->add({b, press});
  return b;
}

NodePtr text(engine::Node* parent, const std::string& str, double x, double y,
             const std::string& font, double size) {
  return popup::parts::centredText(parent, str, x, y, font, size);
}

NodePtr text(engine::Node* parent, const std::string& str, double x, double y,
             const textRoom::Room& room) {
  return popup::parts::centredText(parent, str, x, y, room);
}

std::string systemText(const std::string& key) {
  return popup::parts::systemText(key);
}

uint64_t everyFrameWhile(const NodePtr& view, std::function<void(double now)> fn,
                         std::function<void()> onGone) {
  auto& listeners = engine::Engine::current().frameListeners();
  // The id is known only once add() returns, so the listener reads it through this shared cell to
  // remove itself.
  auto id = std::make_shared<uint64_t>(0);
  engine::NodeRef ref = view;
  *id = listeners.add([ref, id, fn, onGone](double now) {
    auto v = ref.lock();
    if (!v || v->dead) {
      engine::Engine::current().frameListeners().remove(*id);
      if (onGone) onGone();
      return;
    }
    if (fn) fn(now);
  });
  return *id;
}

void fadeAway(const NodePtr& view, double fadeMs, std::function<void()> after) {
  engine::NodeRef ref = view;
  auto& tweens = engine::Engine::current().tweens();
  // Ends a fade-in that may still be running, which would otherwise work against this fade-out on
  // the same alpha.
  tweens.cancelNode(*view);
  tweens.to(view, {.to = {.alpha = 0}, .time = fadeMs, .onComplete = [ref, after] {
                     if (auto v = ref.lock()) v->removeSelf();
                     // Cleared before `after` runs: if `after` opens another window, the flag that
                     // window sets must survive.
                     gameContext().isOptionWindowOpened = false;
                     if (after) after();
                   }});
}

}  // namespace loom::windowParts
