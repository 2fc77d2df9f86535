#include "scenes/title_scene.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "app/app_random.h"
#include "app/boot.h"
#include "app/focus.h"
#include "app/game_context.h"
#include "app/popup.h"
#include "app/popup_parts.h"
#include "app/text_rooms.h"
#include "build_settings.h"
#include "content/text_table.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/url_opener.h"
#include "net/rankings.h"
#include "net/station.h"

namespace loom {
namespace {

using engine::Easing;
using engine::Engine;
using engine::NodePtr;
using engine::NodeRef;
namespace display = engine::display;

constexpr const char* kDir = "res/graphics/title/";
constexpr double kOrbitY = 600;
constexpr double kPlanetW[4] = {0.00025, -0.0002, 0.0001, -0.0002};
constexpr double kPlanetR[4] = {235, 330, 435, 435};

// A picture of this screen, transparent until its opening brings it in.
NodePtr image(engine::Node* parent, const std::string& name, double x, double y) {
  auto n = popup::parts::imageAt(parent, std::string(kDir) + name, x, y);
  n->alpha = 0;
  return n;
}

engine::Tweens& tweens() {
  return Engine::current().tweens();
}

// The Japanese caption, drawn as the Korean picture is: glowing pink on the dark frame.
NodePtr japaneseCaption(engine::Node* parent, double y) {
  auto grp = display::newGroup(parent);
  grp->name = "caption_jp";
  grp->alpha = 0;
  const std::string text = tsvParser::getString("title_touch", "jp").value_or("");
  for (const auto& [dx, dy] : {std::pair{-2, 0}, {2, 0}, {0, -2}, {0, 2}}) {
    auto glow =
        popup::parts::centredText(grp.get(), text, 360 + dx, y + dy, textRoom::kTitleCaption);
    glow->fill = {1, 0.3, 0.8, 0.5};
    glow->blendMode = engine::BlendMode::Add;
  }
  auto face = popup::parts::centredText(grp.get(), text, 360, y, textRoom::kTitleCaption);
  face->fill = {1, 0.8, 0.95, 1};
  return grp;
}

// The caption after the English one: the chosen language's, none for English, and Korean and
// Japanese by turns before a language is chosen.
std::vector<NodeRef> secondCaptions(engine::Node* parent) {
  constexpr double y = 1050;
  const std::string lan = gameContext().curLan.value_or("");
  std::vector<NodeRef> out;
  if (lan == "kr" || lan.empty()) {
    auto kr = image(parent, "touch_kr.png", 360, y);
    kr->name = "caption_kr";
    out.push_back(kr);
  }
  if (lan == "jp" || lan.empty()) out.push_back(japaneseCaption(parent, y));
  return out;
}

class TitleScene : public engine::Scene {
 public:
  ~TitleScene() override { stopOrbits(); }

  void show(engine::Phase phase) override {
    if (phase != engine::Phase::Will) return;
    GameContext& g = gameContext();
    g.curScene = "title";
    g.isInputEnable = false;
    checking_ = false;

    grp_ = display::newGroup(view.get());
    grp_->name = "title";
    engine::Node* v = grp_.get();
    auto bg = image(v, "background.png", 360, 640);
    auto system = image(v, "starsystem.png", 360, kOrbitY);
    planets_.clear();
    for (int k = 1; k <= 4; ++k) {
      planets_.push_back(image(v, planetName(k), 360, kOrbitY));
      planets_.back()->name = "planet_" + std::to_string(k);
    }
    auto frame = image(v, "frame.png", 360, 640);
    auto logo = image(v, "logo.png", 360, 330);
    start_ = image(v, "start.png", kTitleStartX, kTitleStartY);
    start_->name = "start";
    auto touchEn = image(v, "touch_en.png", 360, 1000);
    touchEn->name = "caption_en";
    const std::vector<NodeRef> second = secondCaptions(v);

    // Captions: every 4 s the English one comes and goes, the player's language 500 ms behind
    // it (Korean and Japanese by turns while no language is chosen); the repetition ends by
    // itself once another scene has announced itself.
    NodeRef en = touchEn;
    auto round = std::make_shared<size_t>(0);
    Engine::current().timers().performWithDelay(
        4000,
        [en, second, round](const engine::TimerEvent& e) {
          if (gameContext().curScene != "title") {
            Engine::current().timers().cancel(e.id);
            return;
          }
          std::vector<NodeRef> now{en};
          if (!second.empty()) now.push_back(second[(*round)++ % second.size()]);
          double delay = 0;
          for (const NodeRef& r : now) {
            if (auto n = r.lock()) {
              tweens().to(n, {.to = {.alpha = 1}, .time = 1000, .delay = delay});
              tweens().to(n, {.to = {.alpha = 0}, .time = 1000, .delay = delay + 2500});
            }
            delay += 500;
          }
        },
        0);

    // Planets on their orbits, from the app's running time.
    stopOrbits();
    orbits_ = Engine::current().frameListeners().add([this](double now) { orbit(now); });
    orbit(Engine::current().now());

    // The start symbol glows every 3 s while it can be touched.
    NodeRef startRef = start_;
    Engine::current().timers().performWithDelay(
        3000,
        [startRef] {
          auto s = startRef.lock();
          if (!s || s->dead || !gameContext().gateOpen()) return;
          auto glow = display::newImage(s->parent, std::string(kDir) + "start_glow.png");
          glow->x = s->x, glow->y = s->y;
          glow->blendMode = engine::BlendMode::Add;
          NodeRef glowRef = glow;
          tweens().to(glow, {.to = {.xScale = 1.5, .yScale = 1.5, .alpha = 0},
                             .time = 2000,
                             .onComplete = [glowRef] {
                               if (auto gl = glowRef.lock()) gl->removeSelf();
                             }});
        },
        0);

    tweens().to(bg, {.to = {.alpha = 1}, .time = 1000, .delay = 500});
    logo->xScale = logo->yScale = 1.2;
    tweens().to(logo, {.to = {.xScale = 1, .yScale = 1, .alpha = 1}, .time = 1200, .delay = 1200});
    tweens().to(system, {.to = {.alpha = 1}, .time = 1500, .delay = 1000});
    tweens().to(frame, {.to = {.alpha = 1}, .time = 1500, .delay = 1500});
    tweens().to(start_,
                {.to = {.alpha = 1}, .time = 1500, .delay = 2000, .easing = Easing::InOutBounce});
    for (const NodePtr& p : planets_)
      tweens().to(p, {.to = {.alpha = 1},
                      .time = static_cast<double>(randomBetween(500, 2000)),
                      .delay = static_cast<double>(randomBetween(2000, 4500))});

    start_->onTap = [this](const engine::TapEvent&) {
      pressStart();
      return true;
    };
    auto layer = ui::pushLayer(grp_);
    layer->add({.node = start_, .press = [this] { pressStart(); }});

    g.enableInput(2000);
    g.dimOut(500, 500);
    g.playGameBGM();
  }

 private:
  static std::string planetName(int k) { return "planet_" + std::to_string(k) + ".png"; }

  void orbit(double t) {
    for (size_t k = 0; k < planets_.size(); ++k) {
      planets_[k]->x = 360 + std::sin(t * kPlanetW[k]) * kPlanetR[k];
      planets_[k]->y = kOrbitY + std::cos(t * kPlanetW[k]) * kPlanetR[k];
    }
  }

  void stopOrbits() {
    if (orbits_ && Engine::running()) Engine::current().frameListeners().remove(orbits_);
    orbits_ = 0;
  }

  void pressStart() {
    GameContext& g = gameContext();
    if (!g.gateOpen() || checking_) return;
    checking_ = true;
    g.isInputEnable = false;
    g.playSFX("decide_appstart");
    versionCheck();
  }

  // The time-out runs on the game's clock as well, so it is the same 5 s on every backend.
  void versionCheck() {
    answered_ = false;
    const engine::RequestId id = station().getVersion(
        [this](std::int64_t v) {
          if (answered_) return;
          answered_ = true;
          onVersion(v);
        },
        [this] {
          if (answered_) return;
          answered_ = true;
          offline();
        });
    Engine::current().timers().performWithDelay(kStationTimeoutMs, [this, id] {
      if (answered_) return;
      answered_ = true;
      Engine::current().http().cancel(id);
      offline();
    });
  }

  // Where the game goes once it may start: language, the tutorial or mode select.
  void goOn() {
    GameContext& g = gameContext();
    stopOrbits();
    if (!g.curLan)
      g.nextScene("lanSelect", grp_);
    else if (g.isDocExists("tutorial"))
      g.nextScene("modeSelect", grp_);
    else
      g.nextScene("story.tutorial.tutorial", grp_);
  }

  void onVersion(std::int64_t v) {
    GameContext& g = gameContext();
    if (v > g.clientVersion) {
      // Before a language is chosen the popup speaks English, as the offline one does, rather
      // than the text table's first column.
      const std::string lan = g.curLan.value_or("en");
      auto say = [&lan](const char* key) { return tsvParser::getString(key, lan).value_or(""); };
      const std::string detail = say("system_versionCheck_detail");
      popup::newPopup(
          say("system_versionCheck_title"), updatePopupBody(detail, g.clientVersion, v),
          [] {
            engine::openUrl(build_settings::kStoreUrl);
            exitApp();
          },
          say("popup_defaultYes"));
      return;
    }
    station().sendLog("USER LOGGED IN");
    // The server answers again: plays made while it did not are sent now, in the background.
    if (rankings().queued() > 0) rankings().flushQueue();
    goOn();
  }

  // An app ends here. A page cannot end itself, and a player who opened it offline still has
  // the tracks kept in the browser: there the button goes on without the server.
  void offline() {
    // Its words are English; so is its button until a language is chosen.
    const std::string ok =
        tsvParser::getString("popup_defaultYes", gameContext().curLan.value_or("en")).value_or("");
    if (Engine::current().platform().canExit) {
      popup::newPopup(
          kOfflineTitle, kOfflineBody, [] { exitApp(); }, ok);
      return;
    }
    engine::log("Offline: going on without the server");
    popup::newPopup(
        kOfflineTitle, kOfflineBody, [this] { goOn(); }, ok);
  }

  NodePtr grp_, start_;
  std::vector<NodePtr> planets_;
  engine::FrameListeners::Id orbits_ = 0;
  bool checking_ = false;
  bool answered_ = false;
};

}  // namespace

std::string updatePopupBody(const std::string& detail, int clientVersion, std::int64_t latest) {
  return detail + "\nCurrent " + std::to_string(clientVersion) + " /  Latest " +
         std::to_string(latest);
}

void exitApp() {
  engine::log("App exit.");
  Engine::current().quit();
}

std::unique_ptr<engine::Scene> makeTitleScene() {
  return std::make_unique<TitleScene>();
}

}  // namespace loom
