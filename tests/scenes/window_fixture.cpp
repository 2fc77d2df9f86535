/*
 * Runs an option window over a bare screen group in a headless session, queueing taps and keys one
 * tick ahead and then stepping frames so they land. The window's view goes under screen_, the root
 * that name lookups search, so open has to come before anything aimed at the window's controls. A
 * failed ASSERT in these helpers leaves the helper but not the test that called it.
 */
#include "scenes/window_fixture.h"

#include <gtest/gtest.h>

#include "app/popup_parts.h"

namespace windowtest {

namespace fs = std::filesystem;

// A later match replaces an earlier one, and a node itself counts only when nothing below it
// matches. A null root gives null.
engine::NodePtr find(const engine::NodePtr& root, const std::string& name) {
  if (!root) return nullptr;
  engine::NodePtr found;
  for (const auto& c : root->children)
    if (auto f = find(c, name)) found = f;
  if (!found && root->name == name) found = root;
  return found;
}

WindowFixture::WindowFixture() {
  loom::resetGameContext();
  h_ = std::make_unique<loomtest::Headless>(7);
  loom::ui::installFocus();
  auto& g = loom::gameContext();
  g.fonts.resolve();
  g.curLan = "en";
  g.isInputEnable = true;
  g.sceneDepth = 2;
  screen_ = engine::display::newGroup(nullptr);
  screen_->name = "opener";
}

WindowFixture::~WindowFixture() {
  // The focus layers are global and outlive the fixture, so they are cleared here, while the
  // members still exist.
  loom::ui::resetLayers();
}

loom::OptionWindowPtr WindowFixture::open(loom::OptionWindowPtr (*render)(int)) {
  window_ = render(2);
  screen_->insert(window_->view);
  // The handler captures this, so the window must not call it once the fixture is gone. The count
  // carries over if a second window is opened.
  window_->onBackFunction = [this] { ++backCalls_; };
  h_->runUntil(h_->now() + 600);  // past every fade-in
  return window_;
}

engine::NodePtr WindowFixture::node(const std::string& name) const {
  return find(screen_, name);
}

void WindowFixture::tap(const std::string& name, int frames) {
  auto n = node(name);
  ASSERT_TRUE(n) << name;
  const engine::Point c = n->worldTransform().apply({0, 0});
  h_->backend().tap(h_->now() + 1, c.x, c.y);
  h_->runFrames(frames);
}

void WindowFixture::key(const std::string& keyName, int frames) {
  h_->backend().pressKey(h_->now() + 1, keyName);
  h_->runFrames(frames);
}

void WindowFixture::closeBy(Input how, int frames) {
  // A tap ends a frame after it begins, so with the default of 1 a tap runs 2 frames and Escape
  // runs 1.
  if (how == Input::Taps)
    tap("close", frames + 1);
  else
    key("escape", frames);
}

bool WindowFixture::focusedOn(const std::string& name) const {
  auto top = loom::ui::topLayer();
  if (!top || top->size() == 0) return false;
  auto n = top->item(top->focused()).node.lock();
  return n && n == node(name);
}

void WindowFixture::press(const std::string& name, Input how) {
  if (how == Input::Taps) return tap(name);
  if (!loom::ui::highlightShown()) key("down");  // the first arrow only shows the highlight
  // Walk the focus ring in reading order until it stands on the control.
  for (int i = 0; i < 40 && !focusedOn(name); ++i) {
    auto top = loom::ui::topLayer();
    ASSERT_TRUE(top);
    // The focus is set directly in the layer and wraps, so with 3 items it goes from 2 to 0. The
    // bound of 40 steps ends the walk when the control is not in the ring.
    top->setFocus((top->focused() + 1) % static_cast<int>(top->size()));
  }
  ASSERT_TRUE(focusedOn(name)) << name;
  key("return");
}

void WindowFixture::shot(const std::string& name) {
  const std::string dir = std::string(LOOM_TEST_BINARY_DIR) + "/screenshots";
  fs::create_directories(dir);
  ASSERT_TRUE(h_->engine().screenshot(dir + "/" + name + ".png"));
}

}  // namespace windowtest
