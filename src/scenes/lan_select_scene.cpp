/*
 * Builds one row per entry of kLanguageItems and brings the rows in one after another while input
 * is closed. A tap on a row and a press from the focus layer both end in choose, which stores the
 * language, makes it current and calls the next scene, handing over the group kept in grp_.
 */
#include "scenes/lan_select_scene.h"

#include "app/focus.h"
#include "app/game_context.h"
#include "engine/display.h"
#include "engine/engine.h"

namespace loom {
namespace {

using engine::Easing;
using engine::Engine;
using engine::NodePtr;
namespace display = engine::display;

constexpr const char* kDir = "res/graphics/lanSelect/";

class LanSelectScene : public engine::Scene {
 public:
  void show(engine::Phase phase) override {
    if (phase != engine::Phase::Will) return;
    GameContext& g = gameContext();
    g.isInputEnable = false;
    auto& tw = Engine::current().tweens();

    grp_ = display::newGroup(view.get());
    grp_->name = "lanSelect";
    auto bg = display::newImage(grp_.get(), std::string(kDir) + "background.png");
    bg->x = 360, bg->y = 640;
    auto header = display::newImage(grp_.get(), std::string(kDir) + "header.png");
    header->x = 360, header->y = 75;

    auto layer = ui::pushLayer(grp_);
    // The third row (k = 2) rests at 440 + 400 = 840, starts 40 lower at 880 and begins to move
    // after 500 + 600 = 1100 ms.
    for (size_t k = 0; k < kLanguageItems.size(); ++k) {
      const LanguageItem& lan = kLanguageItems[k];
      const double y = kLanItemTopY + 200.0 * static_cast<double>(k);
      auto item = display::newGroup(grp_.get());
      item->name = std::string("lan_") + lan.code;
      item->x = 360, item->y = y + 40, item->alpha = 0;
      auto plate = display::newImage(item.get(), std::string(kDir) + "item.png");
      auto flag = display::newImage(item.get(), std::string(kDir) + "flag_" + lan.code + ".png");
      flag->x = -225;
      engine::TextStyle style;
      style.text = lan.caption;
      style.font = g.fonts.notosans_medium;
      style.fontSize = 30;
      auto caption = display::newText(item.get(), style);
      caption->anchorX = 0;
      caption->x = -145;
      tw.to(item, {.to = {.y = y, .alpha = 1},
                   .time = 500,
                   .delay = 500 + 300.0 * static_cast<double>(k),
                   .easing = Easing::OutCubic});
      // Both closures below keep their own copy, as they run long after this pass of the loop.
      const std::string code = lan.code;
      plate->onTap = [this, code](const engine::TapEvent&) {
        choose(code);
        return true;
      };
      layer->add({.node = plate, .press = [this, code] { choose(code); }});
    }

    // The last row settles at 1100 + 500 = 1600 ms, so 2000 leaves it time to come to rest.
    g.enableInput(2000);
    g.dimOut(500, 500);
  }

 private:
  void choose(const std::string& code) {
    GameContext& g = gameContext();
    if (!g.gateOpen()) return;
    g.playSFX("decide");
    g.isInputEnable = false;
    // Both the setting and curLan are written before nextScene, so the scene it calls already
    // finds the new language.
    g.setSettingValue("language", code);
    g.curLan = code;
    g.nextScene(g.isDocExists("tutorial") ? "modeSelect" : "story.tutorial.tutorial", grp_);
  }

  NodePtr grp_;
};

}  // namespace

std::unique_ptr<engine::Scene> makeLanSelectScene() {
  return std::make_unique<LanSelectScene>();
}

}  // namespace loom
