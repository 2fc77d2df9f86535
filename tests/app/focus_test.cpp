/*
 * Checks keyboard focus: how keys become actions, how arrows move between buttons, when the
 * highlight ring shows, and which layer receives a key. Each test pushes a layer tied to a node,
 * adds items made of a node and an action, and sends key presses through the router. The layers
 * form a stack shared by the whole process, so the environment clears it at the end. The input
 * gate, the fade and the loading group are read from the game context, which is why it is reset
 * first.
 */
#include "app/focus.h"

#include <gtest/gtest.h>

#include "app/game_context.h"
#include "engine/display.h"
#include "support/headless.h"

namespace {

using engine::NodePtr;
using loom::ui::Action;

// The destructor body runs before the members are destroyed, so the layers go while the engine and
// the list of presses still exist. That matters because the button actions hold a pointer to this
// environment.
struct FocusEnv {
  loomtest::Headless h;
  NodePtr screen;
  std::vector<std::string> pressed;
  FocusEnv() {
    loom::resetGameContext();
    loom::ui::installFocus();
    loom::gameContext().isInputEnable = true;
    screen = engine::display::newGroup(nullptr);
  }
  ~FocusEnv() { loom::ui::resetLayers(); }
  // A 100 x 60 button at (x, y) whose one action records its name.
  loom::ui::FocusItem button(const std::string& name, double x, double y) {
    auto r = engine::display::newRect(screen.get(), x, y, 100, 60);
    r->name = name;
    return {r, [this, name] { pressed.push_back(name); }};
  }
  bool key(const std::string& k) { return loom::ui::routeKey(k, "down"); }
};

// Two keys share Select, and a key without an action gives an empty optional rather than a default
// action.
TEST(Focus, KeyNamesMapToActions) {
  const std::pair<const char*, std::optional<Action>> cases[] = {
      {"up", Action::Up},       {"down", Action::Down},     {"left", Action::Left},
      {"right", Action::Right}, {"return", Action::Select}, {"space", Action::Select},
      {"tab", Action::Next},    {"escape", Action::Back},   {"d", std::nullopt},
      {"back", std::nullopt},
  };
  for (const auto& [k, a] : cases) EXPECT_EQ(loom::ui::actionOf(k), a) << k;
}

TEST(Focus, ArrowsFollowGeometryAndTheFirstArrowOnlyShowsTheHighlight) {
  FocusEnv env;
  auto layer = loom::ui::pushLayer(env.screen);
  layer->add(env.button("a", 160, 1180));
  layer->add(env.button("b", 360, 1180));
  layer->add(env.button("c", 360, 900));
  EXPECT_FALSE(loom::ui::highlightShown());
  EXPECT_TRUE(env.key("right"));
  EXPECT_EQ(layer->focused(), 0);  // shown, not moved
  EXPECT_TRUE(loom::ui::highlightShown());
  // From a at (160, 1180), right leads to b at (360, 1180); up from there leads to c at (360,
  // 900), since y grows downwards.
  env.key("right");
  EXPECT_EQ(layer->focused(), 1);
  env.key("up");
  EXPECT_EQ(layer->focused(), 2);
  env.key("return");
  EXPECT_EQ(env.pressed, std::vector<std::string>{"c"});
  env.h.runFrames(1);
  auto ring = engine::display::newGroup(nullptr);  // the ring stays on top of later nodes
  env.h.runFrames(1);
  EXPECT_EQ(env.h.engine().stage().children.back()->name, "focusRing");
  EXPECT_TRUE(env.h.engine().stage().children.back()->isVisible);
  // A touch hides the highlight again.
  env.h.backend().touch(env.h.now() + 1, 1, "began", 10, 10);
  env.h.runFrames(2);
  EXPECT_FALSE(loom::ui::highlightShown());
}

// The ring is rounded like the buttons (its corners are clear), and it is not drawn over the
// loading screen or a scene's fade-in from black.
TEST(Focus, TheRingIsRoundedAndHiddenOverTheLoadingScreenAndTheFadeIn) {
  FocusEnv env;
  auto layer = loom::ui::pushLayer(env.screen);
  layer->add(env.button("a", 360, 640));
  env.key("right");
  env.h.runFrames(1);
  auto ring = env.h.engine().stage().children.back();
  ASSERT_EQ(ring->name, "focusRing");
  ASSERT_TRUE(ring->isVisible);
  ASSERT_TRUE(ring->bitmap);  // a drawn outline, not a square rectangle
  auto& g = loom::gameContext();
  // The fade lasts 500 ms, so it is still running one frame later and over after 600.
  auto dim = g.dimOut(500, 0);
  env.h.runFrames(1);
  EXPECT_FALSE(ring->isVisible) << "over the fade-in";
  env.h.runUntil(env.h.now() + 600);
  EXPECT_TRUE(ring->isVisible) << "once it has faded";
  auto loading = engine::display::newGroup(nullptr);
  g.loadingGrp = loading;
  env.h.runFrames(1);
  EXPECT_FALSE(ring->isVisible) << "over the loading screen";
  // The local pointer still keeps the group alive, so the ring must return because the group was
  // removed, not because the context's weak pointer expired.
  loading->removeSelf();
  env.h.runFrames(1);
  EXPECT_TRUE(ring->isVisible);
}

TEST(Focus, ClosedGateStopsSelectUnlessTheItemWorksThroughIt) {
  FocusEnv env;
  auto layer = loom::ui::pushLayer(env.screen);
  layer->add(env.button("a", 360, 640));
  // Focus rests on the first item added, so Select would press a if the gate were open.
  loom::gameContext().isInputEnable = false;
  env.key("return");
  EXPECT_TRUE(env.pressed.empty());
  auto item = env.button("box", 360, 800);
  item.throughClosedGate = true;
  // Adding returns the item's index, which can be handed straight to setFocus.
  layer->setFocus(layer->add(item));
  env.key("return");
  EXPECT_EQ(env.pressed, std::vector<std::string>{"box"});
}

TEST(Focus, TopLayerTakesKeysAndPopsWithItsOwner) {
  FocusEnv env;
  auto base = loom::ui::pushLayer(env.screen);
  base->add(env.button("screen", 360, 1180));
  int backs = 0;
  base->onBack = [&backs] { ++backs; };
  auto window = engine::display::newGroup(nullptr);
  auto top = loom::ui::pushLayer(window);
  // Made by hand because the button helper puts its rectangle on the screen, while this one must
  // belong to the window.
  auto r = engine::display::newRect(window.get(), 360, 640, 100, 60);
  top->add({r, [&env] { env.pressed.push_back("window"); }});
  env.key("escape");  // the window has no back: modal, swallowed
  EXPECT_EQ(backs, 0);
  env.key("return");
  EXPECT_EQ(env.pressed, std::vector<std::string>{"window"});
  window->removeSelf();
  // Checked without running a frame: once its owner is removed, the layer no longer counts as the
  // top one.
  EXPECT_EQ(loom::ui::topLayer(), base);
  env.key("return");
  env.key("escape");
  EXPECT_EQ(env.pressed, (std::vector<std::string>{"window", "screen"}));
  EXPECT_EQ(backs, 1);
  // A non-modal layer passes on what it does not use.
  auto overlay = engine::display::newGroup(nullptr);
  auto pass = loom::ui::pushLayer(overlay);
  pass->modal = false;
  // The overlay has no back handler, so the key falls through to the base layer, whose count goes
  // from 1 to 2.
  env.key("escape");
  EXPECT_EQ(backs, 2);
}

}  // namespace
