/*
 * Shows the mode cards in a sliding row and keeps the row, the indicators and the focus in step
 * with one number, selected_. Swipes, taps on the points and Left/Right all pass through select,
 * which refuses bad numbers and then lets applySelection redraw the state. Touch events only
 * record the finger; a frame listener turns that record into movement. Cards and indicators must
 * both be built before applySelection runs, and the listener must be removed before the scene
 * goes.
 */
#include "scenes/mode_select_scene.h"

#include <cmath>
#include <optional>
#include <vector>

#include "app/app_random.h"
#include "app/focus.h"
#include "app/game_context.h"
#include "app/popup.h"
#include "app/popup_parts.h"
#include "app/text_rooms.h"
#include "content/resource_manager.h"
#include "engine/display.h"
#include "engine/engine.h"

namespace loom {
namespace {

using engine::Easing;
using engine::Engine;
using engine::NodePtr;
using engine::NodeRef;
namespace display = engine::display;

constexpr const char* kDir = "res/graphics/modeSelect/";
constexpr int kCards = static_cast<int>(kModeCards.size());

engine::Tweens& tweens() {
  return Engine::current().tweens();
}

NodePtr text(engine::Node* parent, const std::string& s, const textRoom::Room& room, double x,
             double y) {
  return popup::parts::centredText(parent, s, x, y, room);
}

// The row moves against the selection so that the selected card lands on x = 360. For card 2 the
// row stands at 360 - 570 = -210, and the card's own 570 brings it back to 360.
double rowX(int selected) {
  return 360 - (selected - 1) * kCardSpacing;
}

struct Indicator {
  NodePtr point, thin, bold;
};

class ModeSelectScene : public engine::Scene {
 public:
  // The frame listener captures this, so it must not outlive the scene.
  ~ModeSelectScene() override { stopSwipe(); }

  void show(engine::Phase phase) override {
    if (phase != engine::Phase::Will) return;
    GameContext& g = gameContext();
    // The music preview compares curScene before it resumes the background music, so a timer of
    // its own that is still waiting does nothing once this is set.
    g.curScene = "modeSelect";
    g.isInputEnable = false;
    g.playGameBGM();
    selected_ = 1;
    leaving_ = false;
    finger_.reset();
    // The builders append and everything else reads entry i - 1, so leftovers from an earlier show
    // would shift each lookup to an old node.
    cards_.clear();
    indicators_.clear();

    grp_ = display::newGroup(view.get());
    grp_->name = "modeSelect";
    auto bg = display::newImage(grp_.get(), std::string(kDir) + "background.png");
    bg->x = 360, bg->y = 640;

    // The swipe area lies under the cards, so the confirm buttons take their own taps.
    auto area = display::newHitRect(grp_.get(), 360, kCardY, 720, 820);
    area->name = "swipeArea";
    area->onTouch = [this](const engine::TouchEvent& e) { return touch(e); };

    row_ = display::newGroup(grp_.get());
    row_->name = "cardRow";
    row_->x = rowX(selected_), row_->y = kCardY;
    layer_ = ui::pushLayer(grp_);
    for (int i = 1; i <= kCards; ++i) buildCard(i);
    // The first card on top.
    for (int i = kCards; i >= 1; --i) cards_[static_cast<size_t>(i - 1)]->toFront();
    for (int i = 1; i <= kCards; ++i) buildIndicator(i);

    // At either end Left or Right asks for card 0 or 4, which select drops; the action still
    // returns true. Up and Down change nothing here and return true as well.
    layer_->onAction = [this](ui::Action a) {
      if (a == ui::Action::Left || a == ui::Action::Right) {
        pressIndicator(selected_ + (a == ui::Action::Left ? -1 : 1));
        return true;
      }
      return a == ui::Action::Up || a == ui::Action::Down;
    };

    applySelection();

    // Fan-out: every card starts turned at the selected card's place and moves to its own.
    const double home = (selected_ - 1) * kCardSpacing;
    // Runs after applySelection and touches only x and rotation, so it does not disturb the rise
    // in y started there.
    for (int i = 1; i <= kCards; ++i) {
      const NodePtr& c = cards_[static_cast<size_t>(i - 1)];
      c->x = home;
      c->rotation = static_cast<double>(randomBetween(-30, 45));
      tweens().to(
          c, {.to = {.x = (i - 1) * kCardSpacing, .rotation = 0.0}, .time = 500, .delay = 500});
    }

    stopSwipe();
    swipe_ = Engine::current().frameListeners().add([this](double) { swipeUpdate(); });

    g.dimOut(500, 500);
    g.enableInput(100);

    // The download hangs on the tutorial's callback, so both are skipped once the tutorial's
    // document exists.
    if (!g.isDocExists("sceneTutorial_modeSelect"))
      popup::startSceneTutorial("modeSelect", [this] { firstStartDownload(); });
  }

 private:
  // Builds card i (from 1) at its place in the row. Cards must be built in ascending order,
  // because cards_ and the focus layer are both addressed by i - 1 later.
  void buildCard(int i) {
    const ModeCard& m = kModeCards[static_cast<size_t>(i - 1)];
    const std::string name = m.name;
    auto card = display::newGroup(row_.get());
    card->name = "card_" + name;
    card->x = (i - 1) * kCardSpacing;
    display::newImage(card.get(), std::string(kDir) + "card_" + name + ".png");
    auto title = display::newImage(card.get(), std::string(kDir) + name + "_text.png");
    title->y = -300;
    text(card.get(), popup::parts::systemText(name + "_DisplayName"), textRoom::kModeName, 0, 112);
    auto detail =
        text(card.get(), popup::parts::systemText(name + "_Detail"), textRoom::kModeDetail, 0, 198);
    detail->fill = {0.78, 0.84, 1.0, 1};
    auto button = display::newImage(card.get(), std::string(kDir) + "button_confirm.png");
    button->name = "confirm_" + name;
    button->y = kConfirmDy;
    text(card.get(), popup::parts::systemText("confirm"), textRoom::kModeConfirm, 0, kConfirmDy);
    button->onTap = [this, i](const engine::TapEvent&) {
      confirm(i);
      return true;
    };
    layer_->add({.node = button, .press = [this, i] { confirm(i); }});
    cards_.push_back(card);
  }

  // Centres the points on the screen: cards 1, 2 and 3 get x = 198, 360 and 522. The thin and the
  // bold caption lie on the same spot, and applySelection shows one of them.
  void buildIndicator(int i) {
    const ModeCard& m = kModeCards[static_cast<size_t>(i - 1)];
    const double x = 360 + (i - 2) * kIndicatorSpacing;
    Indicator ind;
    ind.point = display::newImage(grp_.get(), std::string(kDir) + "point.png");
    ind.point->x = x, ind.point->y = kIndicatorY;
    ind.point->xScale = ind.point->yScale = 0.4;
    const std::string caption = popup::parts::systemText(std::string(m.name) + "_DisplayName");
    ind.thin = text(grp_.get(), caption, textRoom::kModeCaption, x, kIndicatorY + 45);
    ind.bold = text(grp_.get(), caption, textRoom::kModeCaptionChosen, x, kIndicatorY + 45);
    ind.bold->alpha = 0;
    auto tapArea = display::newHitRect(grp_.get(), x, kIndicatorY, 100, 100);
    tapArea->name = std::string("point_") + m.name;
    tapArea->onTap = [this, i](const engine::TapEvent&) {
      pressIndicator(i);
      return true;
    };
    indicators_.push_back(ind);
  }

  // Selection change: the selected card rises into place, its point grows, its caption turns bold.
  void applySelection() {
    for (int i = 1; i <= kCards; ++i) {
      const NodePtr& c = cards_[static_cast<size_t>(i - 1)];
      const Indicator& ind = indicators_[static_cast<size_t>(i - 1)];
      // A growth or fade still running from the last selection would overwrite the values set
      // below.
      tweens().cancelNode(*ind.point);
      tweens().cancelNode(*ind.bold);
      if (i == selected_) {
        c->y = 50;
        tweens().to(c, {.to = {.y = 0.0}, .time = 300, .easing = Easing::OutCubic});
        ind.point->xScale = ind.point->yScale = 0.4;
        tweens().to(
            ind.point,
            {.to = {.xScale = 0.7, .yScale = 0.7}, .time = 300, .easing = Easing::OutCubic});
        ind.thin->alpha = 0;
        ind.bold->alpha = 0;
        tweens().to(ind.bold, {.to = {.alpha = 1}, .time = 100});
      } else {
        c->y = 0;
        ind.point->xScale = ind.point->yScale = 0.4;
        ind.thin->alpha = 1;
        ind.bold->alpha = 0;
      }
    }
    // Focus entries were added in card order and count from 0, hence the - 1.
    layer_->setFocus(selected_ - 1);
    gameContext().playSFX("click_menu");
  }

  // The one entry for changing the selection. Numbers outside 1 to kCards and the current card are
  // ignored, so callers may pass selected_ - 1 or + 1 unchecked.
  void select(int card) {
    if (card < 1 || card > kCards || card == selected_) return;
    selected_ = card;
    applySelection();
  }

  // Refuses while the gate is closed or sceneDepth is not 1; swipes call select directly and meet
  // the gate when the finger goes down.
  void pressIndicator(int card) {
    if (!gameContext().gateOpen() || gameContext().sceneDepth != 1) return;
    select(card);
  }

  bool touch(const engine::TouchEvent& e) {
    if (e.phase == "began") {
      if (!gameContext().gateOpen()) return false;
      finger_ = Finger{e.x, e.x};
      return true;
    }
    // Without an accepted "began" there is no finger, so the rest of a refused touch is ignored
    // too.
    if (!finger_) return false;
    if (e.phase == "moved") {
      finger_->now = e.x;
    } else {
      finger_.reset();
    }
    return true;
  }

  // Runs each frame. Below the step the row follows at a quarter of the travel: 80 units of finger
  // shift it by 20. Beyond kSwipeStep it turns one card and measures afresh from the current
  // point, so a long swipe can turn several cards over several frames.
  void swipeUpdate() {
    if (!finger_) {
      row_->x = rowX(selected_);
      return;
    }
    const double d = finger_->now - finger_->from;
    if (std::abs(d) > kSwipeStep) {
      // A finger moving right (d > 0) brings the card on the left, so the number goes down.
      select(selected_ + (d > 0 ? -1 : 1));
      finger_->from = finger_->now;
      row_->x = rowX(selected_);
      return;
    }
    row_->x = rowX(selected_) + d / 4;
  }

  void stopSwipe() {
    // The destructor may run when the engine is no longer running, so that is asked first.
    // Clearing the id makes repeated calls harmless.
    if (swipe_ && Engine::running()) Engine::current().frameListeners().remove(swipe_);
    swipe_ = 0;
  }

  void confirm(int card) {
    GameContext& g = gameContext();
    if (!g.gateOpen()) return;
    g.isInputEnable = false;
    // leaving_ lets only the first confirm call a scene, even if the gate is opened again before
    // the change.
    if (leaving_) return;
    leaving_ = true;
    g.playSFX("decide");
    g.nextScene(kModeCards[static_cast<size_t>(card - 1)].scene, grp_);
    stopSwipe();
  }

  void firstStartDownload() {
    GameContext& g = gameContext();
    g.createConnectionDim(std::string(kFirstStartText));
    // The closures hold a weak reference and no this, so a load that ends late keeps neither the
    // group nor the scene alive.
    NodeRef grpRef = grp_;
    resourceManager::loadResource(
        kFirstStartTrack, [] { gameContext().removeConnectionDim(); },
        [grpRef] {
          // Gone at once: a fading dim would reopen the gate during the scene change.
          GameContext& c = gameContext();
          if (auto dim = c.connectionDim.lock()) dim->removeSelf();
          c.connectionDim.reset();
          c.connectionDimText.reset();
          c.nextScene("title", grpRef.lock());
        });
  }

  struct Finger {
    double from, now;
  };

  NodePtr grp_, row_;
  std::vector<NodePtr> cards_;
  std::vector<Indicator> indicators_;
  ui::LayerPtr layer_;
  std::optional<Finger> finger_;
  int selected_ = 1;
  bool leaving_ = false;
  engine::FrameListeners::Id swipe_ = 0;
};

}  // namespace

std::unique_ptr<engine::Scene> makeModeSelectScene() {
  return std::make_unique<ModeSelectScene>();
}

}  // namespace loom
