// The per-screen tutorial: a modal popup that pages through the help table's pages of a screen.
#include <memory>

#include "app/display_utils.h"
#include "app/focus.h"
#include "app/game_context.h"
#include "app/help_table.h"
#include "app/popup.h"
#include "app/popup_parts.h"
#include "app/text_rooms.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace loom::popup {
namespace {

using engine::Easing;
using engine::NodePtr;
using engine::NodeRef;
namespace display = engine::display;

constexpr double kImageY = 538, kBarY = 773, kButtonY = 925;
// The page text sits midway between the separator and the button's top edge (84 high), so three
// lines clear both.
constexpr double kTextY = (kBarY + kButtonY - 42) / 2;

engine::Tweens& tweens() {
  return engine::Engine::current().tweens();
}

// The button's tap and the key layer share one of these through a shared_ptr. Nodes are held only
// as weak NodeRefs, so the button's handler makes no ownership cycle; each use has to lock first.
struct Tutorial {
  std::string sceneName;
  std::function<void()> onComplete;
  std::vector<help::Page> pages;
  size_t page = 0;
  bool finished = false;
  NodeRef group, bg, bar, text, image, button, label;

  // Needs index below pages.size(), which is not checked here. Text and separator are reused from
  // page to page while the picture is a new node each time, so only those two need their tweens
  // cancelled and their y reset.
  void showPage(size_t index) {
    auto g = group.lock();
    auto t = text.lock();
    auto b = bar.lock();
    if (!g || !t || !b) return;
    page = index;
    const help::Page& p = pages[index];
    display::setText(*t, textRoom::fit(p.text, textRoom::kHelpPage));

    if (auto old = image.lock()) old->removeSelf();
    auto picture = display::newImage(nullptr, std::string(kHelpDir) + p.image);
    // Under the separator, text and button, whatever page came before.
    g->insert(1, picture);
    picture->x = 360, picture->y = kImageY;
    picture->xScale = picture->yScale = 0.65;
    image = picture;

    gameContext().playSFX("decide_tick");
    // From the rest positions, so a page turned early cannot leave them drifting.
    tweens().cancelNode(*t);
    tweens().cancelNode(*b);
    t->y = kTextY, b->y = kBarY;
    const OriginParams in{.alpha = 0, .time = 800, .delay = 300, .transition = Easing::OutCirc};
    auto with = [&](double y) {
      OriginParams p = in;
      p.y = y;
      return p;
    };
    originFrom(t, with(-20));
    originFrom(picture, with(20));
    originFrom(b, with(-10));
    // turn() closed the gate; this asks for it to open again, with 1500 ms against the 1100 the
    // entrance takes (300 delay + 800).
    gameContext().enableInput(1500);
  }

  void finish() {
    // Set first, so turn() ignores further presses while the popup fades.
    finished = true;
    help::drop();
    auto g = group.lock();
    auto back = bg.lock();
    if (!g || !back) return;
    for (const NodeRef& r : {bg, bar, text, image, button, label})
      if (auto n = r.lock()) tweens().cancelNode(*n);
    // The callback captures copies and a weak reference instead of this, because the state belongs
    // to the handlers and may be freed when the group goes.
    NodeRef groupRef = group;
    std::string marker = "sceneTutorial_" + sceneName;
    auto done = onComplete;
    // This fade decides when the popup ends: its 800 ms outlast text and picture (200 + 500 = 700)
    // and button (100 + 500 = 600). The group is removed before done runs, so the caller's next
    // step starts without the popup.
    tweens().to(back, {.to = {.alpha = 0}, .time = 800, .onComplete = [groupRef, marker, done] {
                         if (auto gone = groupRef.lock()) gone->removeSelf();
                         gameContext().enableInput(300);
                         gameContext().createDocFile(marker);
                         if (done) done();
                       }});
    if (auto b = bar.lock()) tweens().to(b, {.to = {.alpha = 0}, .time = 800});
    if (auto t = text.lock()) originTo(t, {.alpha = 0, .y = 10, .time = 500, .delay = 200});
    if (auto i = image.lock()) originTo(i, {.alpha = 0, .y = -10, .time = 500, .delay = 200});
    for (const NodeRef& r : {button, label})
      if (auto n = r.lock()) originTo(n, {.alpha = 0, .y = 20, .time = 500, .delay = 100});
  }

  void turn() {
    if (finished || !gameContext().gateOpen()) return;
    gameContext().isInputEnable = false;
    // With three pages, 0 goes to 1 and 1 to 2; then 2 + 1 < 3 fails and the popup finishes. For
    // an empty list 1 < 0 fails at once, where size() - 1 would wrap around.
    if (page + 1 < pages.size())
      showPage(page + 1);
    else
      finish();
  }
};

}  // namespace

// Returns the popup's group at once; onComplete runs later, after the closing fade, and may be
// empty.
NodePtr startSceneTutorial(const std::string& sceneName, std::function<void()> onComplete) {
  auto state = std::make_shared<Tutorial>();
  state->sceneName = sceneName;
  state->onComplete = std::move(onComplete);

  auto grp = display::newGroup(nullptr);
  grp->name = "sceneTutorial";
  auto bg = parts::blockingBackground(grp.get(), std::string(kCommonDir) + "popup_common.png");
  auto bar = parts::imageAt(grp.get(), std::string(kCommonDir) + "popup_sepBar.png", 360, kBarY);
  bar->xScale = 2.9;
  auto text = parts::centredText(grp.get(), "", 360, kTextY, textRoom::kHelpPage);
  // Stored before showPage(0), which returns without showing anything if group, text or bar cannot
  // be locked.
  state->group = grp, state->bg = bg, state->bar = bar, state->text = text;

  state->pages = help::pages(sceneName);
  // Without pages the popup still opens with its button, and the first accepted press goes through
  // finish() to onComplete.
  if (state->pages.empty()) {
    engine::log("No help pages for " + sceneName);
    gameContext().enableInput(1500);
  } else {
    state->showPage(0);
  }

  auto button = parts::imageAt(grp.get(), std::string(kCommonDir) + "button_no.png", 360, kButtonY);
  auto label = parts::centredText(grp.get(), parts::systemText("popup_defaultYes"), 360, kButtonY,
                                  textRoom::kYesButton);
  state->button = button, state->label = label;
  grp->toFront();

  bg->alpha = 0;
  tweens().to(bg, {.to = {.alpha = 1}, .time = 400});
  for (const NodePtr& n : {button, label})
    originFrom(n,
               {.alpha = 0, .y = -20, .time = 300, .delay = 500, .transition = Easing::OutCubic});

  button->onTap = [state](const engine::TapEvent&) {
    state->turn();
    return true;
  };
  // Keys go to the tutorial while it covers the screen; Enter turns the page like its button.
  ui::pushLayer(grp)->add({button, [state] { state->turn(); }});
  return grp;
}

}  // namespace loom::popup
