/*
 * Fades in a background, a logo and two credit lines, then hands over to the title without any
 * action by the player. All of it is set up in one pass of show; from there the tweens run alone,
 * and the end of the background's growth is what calls the next scene.
 */
#include "scenes/logo_scene.h"

#include "app/game_context.h"
#include "app/popup_parts.h"
#include "engine/display.h"
#include "engine/engine.h"

namespace loom {
namespace {

namespace display = engine::display;
constexpr const char* kDir = "res/graphics/logo/";

// A picture of this screen, transparent until its opening brings it in.
engine::NodePtr image(engine::Node* parent, const std::string& name, double x, double y) {
  auto n = popup::parts::imageAt(parent, std::string(kDir) + name, x, y);
  n->alpha = 0;
  return n;
}

class LogoScene : public engine::Scene {
 public:
  void show(engine::Phase phase) override {
    if (phase != engine::Phase::Will) return;
    auto& tw = engine::Engine::current().tweens();
    auto grp = display::newGroup(view.get());
    grp->name = "logo";
    auto bg = image(grp.get(), "background.png", 360, 640);
    auto studio = image(grp.get(), "studio.png", 360, 600);
    auto credit1 = image(grp.get(), "credit_1.png", 360, 1000);
    auto credit2 = image(grp.get(), "credit_2.png", 360, 1080);
    // This fade and the growth below run on the same node together, which works because they drive
    // different properties.
    tw.to(bg, {.to = {.alpha = 1}, .time = 1500});
    tw.to(studio, {.to = {.alpha = 1}, .time = 1000});
    tw.to(credit1, {.to = {.alpha = 1}, .time = 1000, .delay = 500});
    // The last fade ends at 1000 + 1000 = 2000 ms, a second before the title is called.
    tw.to(credit2, {.to = {.alpha = 1}, .time = 1000, .delay = 1000});
    // The logo takes no input: the title is called when the background has grown.
    engine::NodeRef grpRef = grp;
    tw.to(bg, {.to = {.xScale = 1.05, .yScale = 1.05}, .time = kLogoMs, .onComplete = [grpRef] {
                 gameContext().nextScene("title", grpRef.lock());
               }});
  }
};

}  // namespace

std::unique_ptr<engine::Scene> makeLogoScene() {
  return std::make_unique<LogoScene>();
}

}  // namespace loom
