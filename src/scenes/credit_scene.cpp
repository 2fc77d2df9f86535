/*
 * Runs the credits screen: drifting stars, an opening picture, then text that climbs a little each
 * frame until its end passes the middle. layoutRoll turns the entries into positions, buildRoll
 * makes nodes from them, and two frame listeners move the roll and spawn stars. The scene is left
 * through rollStep or pressBack; both reach end() by a timer, and ended_ lets only the first one
 * through. The music and the listeners outlast a single call, so releaseMusic and stopUpdates must
 * give them up.
 */
#include "scenes/credit_scene.h"

#include "app/app_random.h"
#include "app/focus.h"
#include "app/game_context.h"
#include "app/popup_parts.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "scenes/credits_list.h"

namespace loom {
namespace {

using engine::Easing;
using engine::Engine;
using engine::NodePtr;
using engine::NodeRef;
namespace display = engine::display;

constexpr const char* kDir = "res/graphics/credit/";

engine::Tweens& tweens() {
  return Engine::current().tweens();
}
engine::Timers& timers() {
  return Engine::current().timers();
}

class CreditScene : public engine::Scene {
 public:
  // Both helpers return early when the engine is not running, so a scene destroyed after it does
  // not touch Engine::current().
  ~CreditScene() override {
    stopUpdates();
    releaseMusic();
  }

  void show(engine::Phase phase) override {
    if (phase != engine::Phase::Will) return;
    GameContext& g = gameContext();
    g.isInputEnable = false;
    ended_ = rollEnded_ = false;
    g.fadeOutBGM();
    timers().performWithDelay(kCreditMusicDelayMs, [this] { startMusic(); });

    grp_ = display::newGroup(view.get());
    grp_->name = "credit";
    popup::parts::imageAt(grp_.get(), std::string(kDir) + "background.png", 360, 640);
    stars_ = display::newGroup(grp_.get());
    lastStar_ = Engine::current().now();

    // This picture is fully in at 1000 ms and fades out from 3000 to 4500, crossing the roll's
    // fade-in from 4000 to 5000.
    auto producer = popup::parts::imageAt(grp_.get(), std::string(kDir) + "producer.png", 360, 640);
    producer->alpha = 0;
    tweens().to(producer, {.to = {.alpha = 1}, .time = 500, .delay = 500});
    tweens().to(producer, {.to = {.alpha = 0}, .time = 1500, .delay = 3000});

    buildRoll();
    roll_->alpha = 0;
    tweens().to(roll_, {.to = {.alpha = 1}, .time = 1000, .delay = 4000});

    closing_ = popup::parts::imageAt(grp_.get(), std::string(kDir) + "closing.png", 360, 640);
    closing_->alpha = 0;

    back_ = popup::parts::imageAt(grp_.get(), "res/graphics/common/button_back.png", kCreditBackX,
                                  kCreditBackY + 20);
    back_->alpha = 0;
    tweens().to(back_, {.to = {.y = kCreditBackY, .alpha = 1}, .time = 500, .delay = 2000});
    back_->onTap = [this](const engine::TapEvent&) {
      pressBack();
      return true;
    };
    auto layer = ui::pushLayer(grp_);
    layer->add({.node = back_, .press = [this] { pressBack(); }});
    layer->onBack = [this] { pressBack(); };

    // Drops listeners left from an earlier show; overwriting their ids would leave them running,
    // and the roll would move twice per frame.
    stopUpdates();
    auto& frames = Engine::current().frameListeners();
    rollUpdate_ = frames.add([this](double) { rollStep(); });
    starUpdate_ = frames.add([this](double now) { starStep(now); });

    g.dimOut(500, 500);
    g.enableInput(1000);
  }

 private:
  void buildRoll() {
    const Fonts& f = gameContext().fonts;
    roll_ = display::newGroup(grp_.get());
    roll_->name = "roll";
    roll_->x = 360, roll_->y = kRollStartY;
    const RollLayout layout = layoutRoll(creditsList());
    for (const RollLine& line : layout.lines) {
      engine::TextStyle style;
      style.text = line.text;
      style.font = line.heading ? f.notosans_bold : f.notosans_regular;
      style.fontSize = line.heading ? 30 : 20;
      style.align = engine::TextAlign::Center;
      auto t = display::newText(roll_.get(), style);
      t->name = line.heading ? "heading" : "name";
      t->y = line.y;
      if (line.heading) {
        t->fill = {0.55, 0.9, 1.0, 1};
        auto sep = popup::parts::imageAt(roll_.get(), std::string(kDir) + "separator.png", 0,
                                         line.separatorY);
        sep->xScale = sep->yScale = 0.5;
      }
    }
    // rollStep needs the height to know where the roll's lower end is, since roll_->y is only its
    // top.
    rollHeight_ = layout.height;
  }

  void startMusic() {
    auto& audio = Engine::current().audio();
    // Assigning over a loaded handle would lose the old stream, so it is given up first.
    releaseMusic();
    music_ = audio.loadStream(resourcePath("res/sounds/credit.ogg"));
    if (audio.play(music_, {.channel = kCreditChannel, .times = engine::kPlayForever}))
      audio.setVolume(kCreditChannel, kCreditVolume);
  }

  // Can be called repeatedly: the handle is reset at the end, and the channel is stopped only
  // while this scene's own stream is loaded. The stop comes before the release so that the channel
  // is not playing a released stream.
  void releaseMusic() {
    if (!Engine::running()) return;
    auto& audio = Engine::current().audio();
    if (audio.isLoaded(music_)) {
      audio.stop(kCreditChannel);
      audio.release(music_);
    }
    music_ = {};
  }

  void starStep(double now) {
    if (now - lastStar_ < 1000) return;
    // Counting from now rather than adding 1000 means a long stall yields one star, not a burst to
    // catch up. With lifetimes of 15 to 20 seconds, some 15 to 20 stars exist at once.
    lastStar_ = now;
    auto star = popup::parts::imageAt(stars_.get(), std::string(kDir) + "star.png",
                                      static_cast<double>(randomBetween(100, 620)), 1400);
    star->alpha = static_cast<double>(randomBetween(20, 60)) / 100;
    star->xScale = star->yScale = static_cast<double>(randomBetween(20, 100)) / 100;
    // The callback holds a weak reference, so it does not keep the star alive and does nothing if
    // the star has already gone.
    NodeRef ref = star;
    tweens().to(star, {.to = {.y = -100.0,
                              .rotation = static_cast<double>(randomBetween(-300, 300)),
                              .alpha = 0.0},
                       .time = static_cast<double>(randomBetween(15000, 20000)),
                       .onComplete = [ref] {
                         if (auto s = ref.lock()) s->removeSelf();
                       }});
  }

  void rollStep() {
    roll_->y -= kRollSpeed;
    // With a height of 160 the end is reached once y is 480 or less: 720 units at 0.7 a frame, so
    // on the 1029th frame. The roll keeps climbing afterwards while it fades, but rollEnded_ keeps
    // the steps below from running again.
    if (rollEnded_ || roll_->y + rollHeight_ > 640) return;
    // The roll's end reached the middle: the closing picture, then back to mode select.
    rollEnded_ = true;
    GameContext& g = gameContext();
    tweens().to(roll_, {.to = {.alpha = 0}, .time = 500});
    tweens().to(closing_, {.to = {.alpha = 1}, .time = 1000});
    tweens().to(closing_, {.to = {.alpha = 0}, .time = 2000, .delay = 3000});
    Engine::current().audio().fadeOut(kCreditChannel, 3500);
    g.setSettingValue("creditViewed", true);
    g.isInputEnable = false;
    // The closing picture finishes fading at 3000 + 2000 ms, exactly when this timer fires; change
    // these times together.
    timers().performWithDelay(5000, [this] { end(); });
  }

  void pressBack() {
    GameContext& g = gameContext();
    if (!g.gateOpen() || ended_) return;
    g.isInputEnable = false;
    tweens().to(grp_, {.to = {.alpha = 0}, .time = 1000});
    Engine::current().audio().fadeOut(kCreditChannel, 1500);
    // Waits for the music's 1500 ms fade, which outlasts the picture's 1000 ms, before end()
    // releases the stream.
    timers().performWithDelay(1500, [this] { end(); });
  }

  void end() {
    // A back press just before the roll's end leaves two timers pending, and the later one must
    // not change scene again.
    if (ended_) return;
    ended_ = true;
    GameContext& g = gameContext();
    g.isInputEnable = false;
    releaseMusic();
    stopUpdates();
    g.nextScene("modeSelect", grp_);
  }

  void stopUpdates() {
    if (!Engine::running()) return;
    auto& frames = Engine::current().frameListeners();
    if (rollUpdate_) frames.remove(rollUpdate_);
    if (starUpdate_) frames.remove(starUpdate_);
    // An id of 0 means not registered, which makes a second call harmless.
    rollUpdate_ = starUpdate_ = 0;
  }

  NodePtr grp_, stars_, roll_, closing_, back_;
  double rollHeight_ = 0;
  double lastStar_ = 0;
  bool rollEnded_ = false;
  bool ended_ = false;
  engine::SoundHandle music_;
  engine::FrameListeners::Id rollUpdate_ = 0, starUpdate_ = 0;
};

}  // namespace

// For "#A" then "B", the heading sits at 60, its separator at 90, the name at 120, and the height
// is 160. An empty entry counts as a name, so it leaves a 40-unit gap. The height includes the
// spacing after the last line.
RollLayout layoutRoll(const std::vector<std::string>& entries) {
  RollLayout out;
  double y = 0;
  for (const std::string& e : entries) {
    if (!e.empty() && e[0] == '#') {
      y += 60;
      RollLine line{e.substr(1), true, y, 0};
      y += 30;
      line.separatorY = y;
      y += 30;
      out.lines.push_back(line);
    } else {
      out.lines.push_back({e, false, y, 0});
      y += 40;
    }
  }
  out.height = y;
  return out;
}

std::unique_ptr<engine::Scene> makeCreditScene() {
  return std::make_unique<CreditScene>();
}

}  // namespace loom
