// What the option windows (play option, note speed, sync) share: a whole-screen window over a
// cover that swallows taps, with its own focus layer; image buttons whose tap and Enter run the
// same activation; texts; and the fade-out that ends a window.
#pragma once

#include <functional>
#include <string>

#include "app/focus.h"
#include "app/text_rooms.h"
#include "engine/node.h"
#include "scenes/option_window.h"

namespace loom::windowParts {

inline constexpr const char* kOptionDir = "res/graphics/option/";

// Runs the opener's onBackFunction whether the opener kept the handle or dropped it after
// setting it. It does not own the handle, which owns the view: a window's state holds this and
// the view's handlers hold the state, so nothing owns itself.
class BackLink {
 public:
  BackLink() = default;
  explicit BackLink(OptionWindowPtr& handle);
  void operator()() const;

 private:
  std::weak_ptr<OptionWindow> live_;
  std::shared_ptr<std::function<void()>> kept_;
};

struct Window {
  OptionWindowPtr handle;  // for the opener
  engine::NodePtr view;
  ui::LayerPtr layer;
  BackLink back;
};

// A window over `background` (a whole-screen cover), fading in over `fadeMs`. Marks an option
// window open on gameContext. Escape runs `onEscape` (the window's close activation). `keep`
// lives as long as the window's nodes.
Window open(const std::string& name, const std::string& background, double fadeMs,
            std::shared_ptr<void> keep, std::function<void()> onEscape);

// An image button at (x, y) in `parent`. A tap on it and Enter while it has the focus both run
// `press`, which checks the input gate itself. Named `name` for tests.
engine::NodePtr button(Window& window, engine::Node* parent, const std::string& image, double x,
                       double y, const std::string& name, std::function<void()> press);

// A centred text (lines broken at '\n') in `parent`.
engine::NodePtr text(engine::Node* parent, const std::string& str, double x, double y,
                     const std::string& font, double size);
// The same in the font and size of `room`, broken to its width when the room wraps.
engine::NodePtr text(engine::Node* parent, const std::string& str, double x, double y,
                     const textRoom::Room& room);
// A system text in the current language; empty when missing.
std::string systemText(const std::string& key);

// Runs `fn` every frame while `view` lives; once it is gone the listener runs `onGone` and
// removes itself. Returns its id, for stopping it earlier.
uint64_t everyFrameWhile(const engine::NodePtr& view, std::function<void(double now)> fn,
                         std::function<void()> onGone = {});

// Fades `view` out over `fadeMs`, then removes it, clears the open-window flag and runs `after`.
void fadeAway(const engine::NodePtr& view, double fadeMs, std::function<void()> after = {});

}  // namespace loom::windowParts
