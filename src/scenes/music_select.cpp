/*
 * Builds the track selection screen, keeps one track and one difficulty selected, and turns a
 * start into a request for the play scene. open() builds the panels, replays the stored selection
 * as a tap and then sets up scrolling, culling, the buttons and the wheel. A tap or a key leads to
 * selectTrack(), which loads a track that is not local, and from there to switchTo(), which moves
 * the highlight, the ranks and the preview. The shared sceneDepth is 1 while the list has the
 * input and 2 while the option menu is up. A start runs through beginJourney() and fetchChart(),
 * and leaveQuietly() comes before each change of scene.
 */
#include "scenes/music_select.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/focus.h"
#include "app/game_context.h"
#include "app/popup.h"
#include "app/popup_parts.h"
#include "app/text_rooms.h"
#include "app/touch_scroll.h"
#include "content/resource_manager.h"
#include "content/text_table.h"
#include "content/track_catalog.h"
#include "engine/assets.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "play/replay_watch.h"
#include "scenes/music_panel.h"
#include "scenes/music_preview.h"
#include "scenes/name_window.h"
#include "scenes/option_window.h"
#include "scenes/rank_strip.h"
#include "scenes/rank_window.h"
#include "storage/local_data.h"
#include "storage/replay_store.h"
#include "storage/slot.h"

namespace loom {
namespace {

using engine::Easing;
using engine::Engine;
using engine::NodePtr;
namespace display = engine::display;
namespace rm = resourceManager;

// Each tag groups the tweens that are cancelled together, so a new difficulty can cut its own
// highlight short without stopping the panel slide or the menu fade.
constexpr const char* kDiffTag = "musicSelectDiff";
constexpr const char* kPanelTag = "musicSelectPanel";
constexpr const char* kMenuTag = "musicSelectMenu";
constexpr double kListCentreY = 770;
constexpr double kListWidth = 720, kListHeight = 1080;
// 770 - 540 = 230 on screen. Together with kListShownBottom this gives a visible window 895 units
// high, less than the full 1080.
constexpr double kListTop = kListCentreY - kListHeight / 2;
constexpr double kListShownBottom = 1125;  // the top of the bottom bar
// List positions count from the list centre, so -422 puts the list's own origin at 770 - 422 = 348
// on screen.
constexpr double kListStart = -422;
constexpr double kScrollTop = -426;
// The part of the clipped list where a panel chosen by key is kept (list-window units).
constexpr double kKeepTop = -380, kKeepBottom = 200;
constexpr double kWheelStep = 150;  // list units per notch: half a panel

engine::Tweens& tweens() {
  return Engine::current().tweens();
}
engine::Timers& timers() {
  return Engine::current().timers();
}

// A key without an entry in the text table is shown as the key itself, so a label is never blank
// for want of a text.
std::string text(const char* key) {
  return tsvParser::getString(key).value_or(key);
}

// Where back (and a failed chart download) leads: the hub, or while it is not in the game,
// the scene the game starts with.
std::string hubScene() {
  auto& scenes = Engine::current().scenes();
  // The first registered name wins, so the order of this list is the order of preference. With
  // neither there, the answer is this scene itself.
  for (const char* name : {"modeSelect", "logo"})
    if (scenes.isRegistered(name)) return name;
  return "musicSelect";
}

// Positions are 1-based throughout this class: position p is panels_[p - 1], focus entry p - 1 and
// the stored lastSelectedTrack. Difficulties also run from 1 to 3 and are reduced by one only when
// they index an array.
class MusicSelectScene : public engine::Scene {
 public:
  // The frame and wheel listeners capture a bare `this`, so they have to be unregistered before
  // the members go.
  ~MusicSelectScene() override { leaveQuietly(); }

  void show(engine::Phase phase) override {
    // The whole screen is built before it appears; the other phases have nothing to do here.
    if (phase != engine::Phase::Will) return;
    open();
  }

 private:
  // ---- Opening -------------------------------------------------------------------------

  void open() {
    GameContext& g = gameContext();
    g.isInputEnable = false;
    g.curScene = "musicSelect";
    g.sceneDepth = 1;
    g.isOptionWindowOpened = false;
    bests_ = localData::getLocalData(localData::slot({"PlayData"}, true))
                 .value_or(nlohmann::json::object());
    // Anything but an object, such as a saved array, is replaced by an empty object, so
    // showBests() is handed an object in each case.
    if (!bests_.is_object()) bests_ = nlohmann::json::object();
    cursor_.reset();
    switching_ = false;
    // Only this line clears starting_. Once a start is under way the list, the menu and back stay
    // refused until the scene is opened again, which fits since each end of fetchChart() changes
    // the scene.
    starting_ = false;
    menu_.reset();
    panels_.clear();
    // The scene object can be shown again, so the screen of the visit before is removed before a
    // new one is built in the same view.
    if (screen_) screen_->removeSelf();

    screen_ = display::newGroup(view.get());
    screen_->name = "musicSelectScreen";
    auto bg = display::newImage(screen_.get(), std::string(musicPanel::kDir) + "background.png");
    bg->x = 360, bg->y = 640;

    g.createConnectionDim("Server Communicating..");
    buildList();
    auto top = display::newImage(screen_.get(), std::string(musicPanel::kDir) + "topbar.png");
    top->x = 360, top->y = 70;
    auto bottom = display::newImage(screen_.get(), bottomBar());
    bottom->name = "bottomBar";
    bottom->x = 360, bottom->y = kListShownBottom + (1280 - kListShownBottom) / 2;
    ranks_ = rankStrip::make(screen_.get(), 360, 193);
    g.removeConnectionDim();

    layer_ = ui::pushLayer(screen_);
    layer_->onAction = [this](ui::Action a) { return onKey(a); };
    layer_->onBack = [this] { back(); };
    // The panels are the only entries of this layer and go in by position, which is why
    // setFocus(position - 1) finds the right one. Adding another entry before them would shift the
    // focus.
    for (auto& p : panels_)
      layer_->add({.node = p.body, .press = [this, pos = p.position] { panelTapped(pos); }});

    // The first selection acts as a tap on the stored track's button for the stored
    // difficulty; a stored track beyond the list falls back to the first track.
    const int storedTrack = std::max(1, settingInt("lastSelectedTrack", 1));
    // The clamp matters because diffCursor_ - 1 indexes arrays of three: a stored 0 becomes 1 and
    // a stored 7 becomes 3.
    diffCursor_ = std::clamp(settingInt("lastSelectedDiff", 1), 1, 3);
    for (auto& p : panels_) musicPanel::showBests(p, bests_, diffCursor_, false);
    // Lets the opening tap pass although input was switched off at the top of open(). diffTapped()
    // clears the flag, and it is cleared again below for an empty list, where no tap is made.
    initialSelection_ = true;
    declined_.clear();
    keyAt_.reset();
    if (!panels_.empty()) {
      // keyAt_ is set before the tap because the track may still need a download; until that ends
      // cursor_ is empty, and the keys need a panel to start from.
      keyAt_ = storedTrack <= static_cast<int>(panels_.size()) ? storedTrack : 1;
      if (storedTrack <= static_cast<int>(panels_.size()))
        diffTapped(storedTrack, diffCursor_);
      else
        diffTapped(1, 1);
    }
    initialSelection_ = false;

    // The scroll: the list glides from where it starts towards the selected panel.
    list_->y = kListStart;
    const int n = static_cast<int>(panels_.size());
    // The lower bound grows with the number of panels: with twenty tracks it is -(18.5 * 320) - 10
    // = -5930, so the list can travel from -426 to there.
    scroll_ = createTouchScroll(
        list_,
        {.scroll_top = kScrollTop, .scroll_bot = -(n - 1.5) * 320 - 10, .parent = screen_.get()});
    scroll_->last = 0;
    // The distance still to glide is `current` minus `last`. With `last` at 0, stored track 1
    // gives 100 and stored track 3 gives 100 - 2 * kSpacing, which moves the list up by two panels
    // more. A stored track beyond the list counts as the first.
    scroll_->current = 100 - (storedTrack <= n ? storedTrack - 1 : 0) * musicPanel::kSpacing;
    if (n <= 1) stopTouchScroll(scroll_);
    // The scroll's own handler is kept and wrapped. Only a "began" is refused, so a drag already
    // running still gets its moves and its end if the menu opens meanwhile.
    scrollGate_ = scroll_->rect->onTouch;
    scroll_->rect->onTouch = [this](const engine::TouchEvent& e) {
      // The list follows a finger only while it has the input.
      if (gameContext().sceneDepth != 1 && e.phase == "began") return false;
      return scrollGate_(e);
    };

    // Only the panels inside the list's window are drawn (and hit-tested): the frame costs
    // the same with twenty tracks as with a thousand.
    if (cull_) Engine::current().frameListeners().remove(cull_);
    // An id left from an earlier opening is removed first; otherwise two listeners would do the
    // same work each frame. The wheel listener below is handled the same way.
    cull_ = Engine::current().frameListeners().add([this](double) { cullPanels(); });
    // Run once by hand so the visibility is already right before the first frame callback.
    cullPanels();

    // The dim goes in before the buttons so that they lie above it: the option button has to stay
    // reachable to close the menu.
    buildMenuDim();
    buildButtons();
    if (wheel_) Engine::current().input().removeListener(wheel_);
    wheel_ = Engine::current().input().addWheelListener(
        [this](const engine::WheelEvent& e) { return onWheel(e); });

    g.dimOut(500, 0);
    g.fadeOutBGM();
    if (!g.isDocExists("sceneTutorial_musicSelect")) popup::startSceneTutorial("musicSelect");
  }

  // The band behind the bottom buttons: the top bar's night blue, fading in from the list.
  static engine::BitmapPtr bottomBar() {
    // The bitmap is made once and shared by later visits, since its pixels depend on constants
    // only.
    static engine::BitmapPtr made;
    if (made) return made;
    constexpr int w = 720, h = static_cast<int>(1280 - kListShownBottom);
    std::vector<uint32_t> px(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y) {
      const double t = static_cast<double>(y) / (h - 1);
      // The opacity starts at 0.55 * 235, about 129, in the top row and reaches its full 235 once
      // t passes 0.45, around row 70 of 155. The rest of the band is even.
      const auto a = static_cast<uint32_t>(std::min(1.0, 0.55 + t) * 235);
      // The alpha goes into the top byte, above the fixed colour in the lower 24 bits.
      const uint32_t c = a << 24 | 0x0E1030u;
      std::fill_n(px.begin() + static_cast<std::ptrdiff_t>(y * w), w, c);
    }
    made = engine::assets().fromPixels(w, h, px.data());
    return made;
  }

  void cullPanels() {
    // The frame listener may run while no list stands, or after its node was removed, so both
    // cases are ruled out first.
    if (!list_ || list_->dead) return;
    // Panel centres in screen units; half a panel and a slide of the selected one as margin.
    const double origin = kListCentreY + list_->y;
    constexpr double kMargin = musicPanel::kSpacing / 2 + 120;
    for (auto& p : panels_) {
      // With the list at -426 the origin is 344, so a panel at 0 in the list has its centre at 344
      // on screen, inside the window from 230 to 1125. The margin keeps a panel visible while only
      // its edge shows.
      const double y = origin + p.group->y;
      p.group->isVisible = y > kListTop - kMargin && y < kListShownBottom + kMargin;
    }
  }

  int settingInt(const char* name, int fallback) const {
    auto v = gameContext().getSettingValue(name);
    // A missing setting and one that is not a number both give the fallback. The range is left to
    // the caller, which clamps what it reads.
    if (v && v->is_number()) return v->get<int>();
    return fallback;
  }

  void buildList() {
    // The list shows down to the bottom bar and no further: nothing of it lies under the
    // option, back and start buttons. Inside, list units stay those of the full window.
    listWindow_ = display::newContainer(screen_.get(), kListWidth, kListShownBottom - kListTop);
    listWindow_->name = "listWindow";
    listWindow_->x = 360;
    listWindow_->y = (kListTop + kListShownBottom) / 2;
    auto inner = display::newGroup(listWindow_.get());
    // The shortened window has its centre at 677.5, so the inner group is moved down by 92.5. That
    // puts y 0 of the list back at 770, and the scroll limits hold whatever height is shown.
    inner->y = kListCentreY - listWindow_->y;
    list_ = display::newGroup(inner.get());
    list_->name = "list";
    const TrackData& data = trackData();
    musicPanel::Handlers h{[this](int pos) { panelTapped(pos); },
                           [this](int pos, int d) { diffTapped(pos, d); }};
    int position = 0;
    musicPanel::SharedTexts shared;
    for (const std::string& id : data.index) {
      const TrackRecord* r = data.find(id);
      // An id without a record is skipped before `position` is raised, so the positions stay
      // without gaps and match the indexes of panels_.
      if (!r) continue;
      panels_.push_back(musicPanel::build(list_.get(), id, *r, ++position, h, shared));
    }
  }

  void buildMenuDim() {
    menuDim_ = display::newImage(screen_.get(), std::string(musicPanel::kDir) + "option_dim.png");
    menuDim_->name = "optionDim";
    menuDim_->x = 360, menuDim_->y = 640;
    menuDim_->alpha = 0;
    // Hidden as well as transparent: an invisible node is not hit-tested, so the closed menu's dim
    // does not swallow the taps meant for the list.
    menuDim_->isVisible = false;
    // While the menu is up, the list behind it takes nothing.
    menuDim_->onTouch = [](const engine::TouchEvent&) { return true; };
    menuDim_->onTap = [](const engine::TapEvent&) { return true; };
  }

  NodePtr button(const char* image, double x, std::function<void()> press, const char* name) {
    auto b = display::newImage(screen_.get(), std::string(popup::kCommonDir) + image);
    b->name = name;
    b->x = x, b->y = gameContext().buttonPosY;
    b->onTap = [press](const engine::TapEvent&) {
      press();
      return true;
    };
    return b;
  }

  // These buttons are not in the focus layer. The keyboard reaches the same actions through
  // onKey(), where Select starts and Next opens the options, and through the layer's onBack.
  void buildButtons() {
    const auto& xs = gameContext().buttonPosX[2];
    optionButton_ = button(
        "button_option.png", xs[0], [this] { optionPressed(); }, "option");
    backButton_ = button(
        "button_back.png", xs[1], [this] { back(); }, "back");
    startButton_ = button(
        "button_start.png", xs[2], [this] { start(); }, "start");
  }

  // ---- Selection -----------------------------------------------------------------------

  bool listTakesInput() const {
    // The opening selection skips the other conditions because open() has just switched input off.
    // After that a press counts only with the gate open, no option window, depth 1 and no start
    // under way.
    const GameContext& g = gameContext();
    return initialSelection_ ||
           (g.gateOpen() && !g.isOptionWindowOpened && g.sceneDepth == 1 && !starting_);
  }

  // Returns null for a position outside the list. The pointer goes into panels_, which changes
  // only while open() rebuilds it, so callbacks that may run later keep the position and look the
  // panel up again.
  musicPanel::Panel* panelAt(int position) {
    if (position < 1 || position > static_cast<int>(panels_.size())) return nullptr;
    return &panels_[static_cast<size_t>(position - 1)];
  }

  void panelTapped(int position) {
    // An empty cursor_ equals no position, so the first tap on any panel gets through, while a tap
    // on the selected one does not restart its preview.
    if (!listTakesInput() || cursor_ == position) return;
    selectTrack(position);
  }

  void diffTapped(int position, int diff) {
    if (!initialSelection_ &&
        !(gameContext().gateOpen() && gameContext().sceneDepth == 1 && !starting_))
      return;
    // The opening tap ignores `diff`, since diffCursor_ already holds the stored difficulty.
    // Later, a tap on the selected track changes only the difficulty, and a tap on another track
    // changes both. If that track's download is declined, the new difficulty stays with the track
    // still selected.
    if (initialSelection_) {
      selectTrack(position);
    } else if (cursor_ == position) {
      if (diff != diffCursor_) changeDifficulty(diff, false);
    } else {
      // The switch itself applies the difficulty again, with the click.
      changeDifficulty(diff, true);
      selectTrack(position);
    }
    initialSelection_ = false;
  }

  void selectTrack(int position) {
    musicPanel::Panel* p = panelAt(position);
    if (!p || switching_) return;
    tweens().cancelTag(kPanelTag);
    const TrackRecord* record = trackData().find(p->trackId);
    if (!record) return;
    // A local track switches at once. Any other is first loaded, and its position is stored as
    // lastSelectedTrack only when that succeeds.
    if (record->isLocal()) {
      switchTo(position);
      return;
    }
    GameContext& g = gameContext();
    g.createConnectionDim("Resource Downloading..");
    // Until one of the two callbacks clears this, selectTrack() turns further selections away, so
    // two loads cannot finish in the wrong order.
    switching_ = true;
    // The callbacks use `this`, which may be gone when the load ends. The weak pointer expires
    // together with the scene, and they test it before touching a member.
    std::weak_ptr<bool> alive = alive_;
    rm::loadResource(
        p->trackId,
        [this, alive, position] {
          if (alive.expired()) return;
          switching_ = false;
          gameContext().removeConnectionDim();
          gameContext().setSettingValue("lastSelectedTrack", position);
          switchTo(position);
        },
        [this, alive, id = p->trackId] {
          if (alive.expired()) return;
          switching_ = false;
          // Remembered until the next opening, so moveByKey() passes this track without asking
          // again. A direct tap, or Enter on it, still asks.
          declined_.insert(id);
          gameContext().removeConnectionDim();
        },
        rm::newAskFlag());
  }

  void switchTo(int position) {
    // The old panel is put back while cursor_ still names it. The new position must then be set
    // before askRanks() and changeDifficulty(), which both read cursor_.
    if (musicPanel::Panel* old = cursor_ ? panelAt(*cursor_) : nullptr) dropHighlight(*old);
    cursor_ = position;
    musicPanel::Panel& p = *panelAt(position);
    // The panel starts its slide 100 units below its place, so it is drawn over its neighbours
    // while it moves.
    p.group->toFront();
    musicPanel::reloadJacket(p);
    askRanks();
    // The difficulty stays the same, but this call lights its mark on the newly selected panel,
    // refreshes the bests and plays the click.
    changeDifficulty(diffCursor_, false);
    tweens().from(
        p.group,
        {.to = {.y = p.restY + 100}, .time = 500, .easing = Easing::OutCubic, .tag = kPanelTag});
    p.jacketDim->isVisible = true;
    p.jacketDim->alpha = 0;
    tweens().to(p.jacketDim, {.to = {.alpha = 0.6}, .time = 200, .tag = kPanelTag});
    p.ticket->isVisible = true;
    // A cancelled tween may have left the ticket halfway, so its resting height is set before
    // from() uses it as the end of the movement.
    p.ticket->y = musicPanel::kTicketY;
    tweens().from(p.ticket, {.to = {.y = musicPanel::kTicketY + 30, .alpha = 0},
                             .time = 300,
                             .easing = Easing::OutCubic,
                             .tag = kPanelTag});
    layer_->setFocus(position - 1);
    // Brings the keys back to the selection, also when the track was chosen by touch after they
    // had moved on to a declined one.
    keyAt_ = position;
    // The callback holds the node itself and not the panel, since the sound may be ready only
    // after panels_ was rebuilt. A burst whose node has been removed is left alone.
    NodePtr burst = p.burst;
    preview_.start(p.trackId, [burst] {
      if (burst->dead) return;
      burst->isVisible = true;
      display::setSpriteFrame(*burst, 0);
      display::playSprite(*burst);
    });
  }

  void dropHighlight(musicPanel::Panel& p) {
    // The tweens go first, or a slide still running would write over the resting values set below.
    tweens().cancelNode(*p.group);
    tweens().cancelNode(*p.jacketDim);
    tweens().cancelNode(*p.ticket);
    p.group->y = p.restY;
    p.jacketDim->isVisible = false;
    p.ticket->isVisible = false;
    p.burst->isVisible = false;
    display::pauseSprite(*p.burst);
    // All three marks are reset, whichever difficulty was lit, so the panel does not depend on
    // diffCursor_ still being the value it was lit with.
    for (size_t i = 0; i < 3; ++i) {
      tweens().cancelNode(*p.diffHighlight[i]);
      p.diffHighlight[i]->isVisible = false;
      p.level[i]->fill = {1, 1, 1, 1};
    }
  }

  void changeDifficulty(std::optional<int> target, bool mute) {
    tweens().cancelTag(kDiffTag);
    // Before the first switch there is no cursor_, and the first panel stands in. On an empty list
    // this is null and only the difficulty itself changes.
    musicPanel::Panel* sel = panelAt(cursor_.value_or(1));
    if (sel) {
      // The old mark is cleared before diffCursor_ changes, because the index comes from it: going
      // from 1 to 3 clears index 0 here and lights index 2 below.
      const size_t i = static_cast<size_t>(diffCursor_ - 1);
      sel->diffHighlight[i]->isVisible = false;
      sel->level[i]->fill = {1, 1, 1, 1};
    }
    diffCursor_ = target.value_or(1);
    if (sel) {
      const size_t i = static_cast<size_t>(diffCursor_ - 1);
      NodePtr h = sel->diffHighlight[i];
      h->isVisible = true;
      h->rotation = -30;
      h->alpha = 0;
      tweens().to(h, {.to = {.rotation = 0.0, .alpha = 1},
                      .time = 300,
                      .easing = Easing::OutCubic,
                      .tag = kDiffTag});
      sel->level[i]->fill = musicPanel::diffTint(diffCursor_);
    }
    // The bests of all panels belong to the chosen difficulty, so each panel is refreshed and not
    // only the selected one.
    for (auto& p : panels_) musicPanel::showBests(p, bests_, diffCursor_, true);
    if (!mute) gameContext().playSFX("click_level");
    askRanks();
  }

  // ---- Keys ----------------------------------------------------------------------------

  bool onKey(ui::Action a) {
    // True means the key was used here. Back returns false so that the layer's onBack handles it.
    switch (a) {
      case ui::Action::Up:
      case ui::Action::Down:
        moveByKey(a == ui::Action::Up ? -1 : 1);
        return true;
      case ui::Action::Left:
      case ui::Action::Right:
        if (cursor_) {
          // The difficulty stops at either end and does not wrap: Right on 3 gives 3 again, and
          // the unchanged value means no click and no new request.
          const int d = std::clamp(diffCursor_ + (a == ui::Action::Left ? -1 : 1), 1, 3);
          if (d != diffCursor_) diffTapped(*cursor_, d);
        }
        return true;
      case ui::Action::Select:
        // On a track passed over by key (its download declined), Enter asks again.
        if (keyAt_ && keyAt_ != cursor_) {
          panelTapped(*keyAt_);
          return true;
        }
        start();
        return true;
      case ui::Action::Next:
        optionPressed();
        return true;
      case ui::Action::Back:
        return false;  // onBack
    }
    return false;
  }

  // Up/Down: the next track, as a tap on it; a track whose download was declined in this visit
  // is only highlighted, not asked about again, so the keys can always move on past it.
  void moveByKey(int step) {
    if (panels_.empty() || !listTakesInput()) return;
    // Steps count from keyAt_, not from the selection. With track 4 selected and track 5 declined,
    // Down goes to 5 and the next Down to 6; counted from cursor_ it would stay on 5.
    const int from = keyAt_.value_or(cursor_.value_or(1));
    const int to = std::clamp(from + step, 1, static_cast<int>(panels_.size()));
    if (to == from) return;
    // Set before the tap, since a declined track or a running load leaves cursor_ where it was.
    keyAt_ = to;
    keepInView(to);
    layer_->setFocus(to - 1);
    if (!declined_.count(panelAt(to)->trackId)) panelTapped(to);
  }

  // The wheel moves the list as a drag would, at the same times a drag may.
  bool onWheel(const engine::WheelEvent& e) {
    if (!scroll_ || scroll_->removed || !listTakesInput() || panels_.size() <= 1) return false;
    // Where the list is heading, kept within its bounds, so turning past an end stores nothing
    // that a turn back must first undo.
    const double pending = scroll_->current - scroll_->last;
    const double target =
        std::clamp(list_->y + pending + e.dy * kWheelStep, scroll_->scroll_bot, kScrollTop);
    // Only the remaining distance is replaced, so the list glides and does not jump. In a long
    // list at -1000 with -50 still to go, a notch of dy -1 gives the target -1200, and `current`
    // becomes `last` - 200.
    scroll_->current = scroll_->last + (target - list_->y);
    return true;
  }

  // Glides the list so a panel chosen by key stays inside the window.
  void keepInView(int position) {
    if (!scroll_ || scroll_->removed) return;
    // The panel's centre in list-window units, compared with the range from -380 to 200. A centre
    // at 350 shifts the list by -150 and one at -500 by 120; inside the range nothing moves.
    const double y = list_->y + musicPanel::panelY(position);
    double shift = 0;
    if (y < kKeepTop) shift = kKeepTop - y;
    if (y > kKeepBottom) shift = kKeepBottom - y;
    scroll_->current += shift;
  }

  // ---- Option menu ---------------------------------------------------------------------

  void optionPressed() {
    GameContext& g = gameContext();
    // With the menu up, the same button closes it again.
    if (g.sceneDepth == 2) {
      closeMenu();
      g.sceneDepth = 1;
      g.enableInput(300);
      return;
    }
    if (g.sceneDepth != 1 || !g.gateOpen() || starting_) return;
    // This has to run before the new menu is set up: it cancels the menu tweens and puts depth,
    // dim and start button in their closed state, which would undo the lines below.
    finishClosingMenu();
    g.isOptionWindowOpened = true;
    g.isInputEnable = false;
    g.sceneDepth = 2;
    g.playSFX("click_setup");
    tweens().to(startButton_, {.to = {.alpha = 0.25}, .time = 300, .tag = kMenuTag});
    menuDim_->isVisible = true;
    tweens().to(menuDim_, {.to = {.alpha = 1}, .time = 300, .tag = kMenuTag});

    menu_ = display::newGroup(screen_.get());
    menu_->name = "optionMenu";
    // The new group would otherwise cover the two buttons that can close it. The start button
    // stays behind, and start() refuses while the depth is 2.
    optionButton_->toFront();
    backButton_->toFront();
    // The menu's own layer takes the keys from the list until closeMenu() pops it.
    menuLayer_ = ui::pushLayer(menu_);
    menuLayer_->onBack = [this] { back(); };
    struct Item {
      const char* key;
      void (MusicSelectScene::*open)();
    };
    const Item items[] = {{"setting_noteSpeed", &MusicSelectScene::openSpeed},
                          {"setting_playOption", &MusicSelectScene::openPlayOption},
                          {"setting_syncSetting", &MusicSelectScene::openSync},
                          {"musicSelect_watchBest", &MusicSelectScene::watchBest},
                          {"setting_rankings", &MusicSelectScene::openRankings},
                          {"setting_playerName", &MusicSelectScene::openName}};
    const double x = gameContext().buttonPosX[2][0] + 85;
    for (int i = 0; i < static_cast<int>(std::size(items)); ++i) {
      auto item = display::newGroup(menu_.get());
      item->name = std::string("menu_") + items[i].key;
      item->x = x;
      // The items are stacked upwards from the option button: the first lies 110 above the button
      // row and the sixth 610 above it.
      item->y = gameContext().buttonPosY - 110 - i * 100;
      auto bg = display::newImage(item.get(), std::string(musicPanel::kDir) + "option_item.png");
      popup::parts::centredText(item.get(), text(items[i].key), 0, 0, textRoom::kMenuItem);
      auto open = items[i].open;
      auto press = [this, open] {
        // An item also answers to Enter through the layer, so the check sits in the shared
        // `press`. It turns away presses while the gate is shut, after the menu has closed, and
        // under an open window.
        if (!gameContext().gateOpen() || gameContext().sceneDepth != 2 || menuWindowOpen_) return;
        (this->*open)();
      };
      bg->onTap = [press](const engine::TapEvent&) {
        press();
        return true;
      };
      menuLayer_->add({.node = bg, .press = press});
      item->alpha = 0;
      // The start lies 50 above the resting place, and y + 50 in the tween leads back to it. Each
      // item begins 100 ms after the one before, so the sixth settles after one second.
      item->y -= 50;
      tweens().to(item, {.to = {.y = item->y + 50, .alpha = 1},
                         .time = 500,
                         .delay = i * 100.0,
                         .easing = Easing::OutCubic,
                         .tag = kMenuTag});
    }
    g.enableInput(500);
  }

  void openWindow(const std::function<OptionWindowPtr(int)>& render, bool sync) {
    GameContext& g = gameContext();
    g.playSFX("decide_tick");
    // Hidden, not removed: the window's back function calls closeMenu(), which still needs the
    // group and its layer to take them down.
    if (menu_) menu_->isVisible = false;
    g.isOptionWindowOpened = true;
    menuWindowOpen_ = true;
    // Only the sync window silences the preview. Its back function starts it again for the
    // selected track, with an empty callback, so the burst does not play a second time.
    if (sync) preview_.stop();
    OptionWindowPtr w = render(g.sceneDepth);
    if (!w || !w->view) return;
    window_ = w;
    screen_->insert(w->view);
    std::weak_ptr<bool> alive = alive_;
    w->onBackFunction = [this, alive, sync] {
      if (alive.expired()) return;
      closeMenu();
      gameContext().sceneDepth = 1;
      gameContext().enableInput(300);
      if (sync && cursor_)
        if (auto* p = panelAt(*cursor_)) preview_.start(p->trackId, {});
    };
  }
  void openSpeed() { openWindow(&speedSetting::renderPlayOption, false); }
  void openPlayOption() { openWindow(&playOption::renderPlayOption, false); }
  void openSync() { openWindow(&syncSetting::renderPlayOption, true); }
  void openName() { openWindow(&nameWindow::render, false); }
  void openRankings() {
    const musicPanel::Panel* p = cursor_ ? panelAt(*cursor_) : nullptr;
    const TrackRecord* r = p ? trackData().find(p->trackId) : nullptr;
    // Without a selected track no window opens and the menu stays as it is.
    if (!r) return;
    const std::string title = r->displayName.value_or(p->trackId);
    // Id, title and difficulty are copied into the callback, so the window shows the chart that
    // was selected when it was opened.
    openWindow([id = p->trackId, title,
                d = diffCursor_](int depth) { return rankWindow::render(depth, id, title, d); },
               false);
  }

  // The kept best of the selected track and difficulty, watched in the play scene; a skip
  // comes back here.
  void watchBest() {
    const musicPanel::Panel* p = cursor_ ? panelAt(*cursor_) : nullptr;
    auto kept = p ? bestReplay(p->trackId, diffCursor_) : std::nullopt;
    // Without a kept replay only a message appears; the menu stays open and nothing has been
    // changed yet.
    if (!kept) {
      popup::newSlidePopup(text("musicSelect_noReplay"), "");
      return;
    }
    if (starting_) return;
    starting_ = true;
    // Held over the delay in beginJourney() until fetchChart() turns it into the watch request.
    // This way skips the play tutorial that start() may show.
    watching_ = std::move(kept);
    closeMenu();
    gameContext().sceneDepth = 1;
    beginJourney();
  }

  void closeMenu() {
    GameContext& g = gameContext();
    menuWindowOpen_ = false;
    g.playSFX("decide_cancel");
    tweens().cancelTag(kMenuTag);
    if (menu_) {
      // The layer goes at once, not after the fade, so the keys are back with the list while the
      // items still disappear.
      if (menuLayer_) ui::popLayer(menuLayer_);
      menuLayer_.reset();
      engine::NodeRef ref = menu_;
      // The loop runs over a copy of the children, so a change to the group during it cannot upset
      // the iteration.
      for (auto& item : std::vector<NodePtr>(menu_->children))
        tweens().to(item, {.to = {.y = item->y - 40, .alpha = 0}, .time = 300, .tag = kMenuTag});
      // The fading group moves to closingMenu_ and menu_ is emptied, so a new menu can be built
      // before the old one is gone. The timer takes as long as the fade.
      closingMenu_ = ref;
      closeTimer_ = timers().performWithDelay(300, [this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired()) finishClosingMenu();
      });
      menu_.reset();
    }
    engine::NodeRef dim = menuDim_;
    tweens().to(menuDim_, {.to = {.alpha = 0}, .time = 300, .tag = kMenuTag, .onComplete = [dim] {
                             if (auto d = dim.lock()) d->isVisible = false;
                           }});
    tweens().to(startButton_, {.to = {.alpha = 1}, .time = 300, .tag = kMenuTag});
    g.isOptionWindowOpened = false;
    g.enableInput(500);
  }

  // The end of a close: the old menu goes at once when a new one opens inside its fade, so
  // nothing of it is left to act on the next menu (its depth, its dim, its items).
  void finishClosingMenu() {
    // Also called early by optionPressed(), so the pending timer is cancelled, or it would fire
    // later into the next menu.
    if (closeTimer_) timers().cancel(closeTimer_);
    closeTimer_ = 0;
    tweens().cancelTag(kMenuTag);
    if (auto m = closingMenu_.lock()) m->removeSelf();
    closingMenu_.reset();
    if (!menu_) {
      // The cancelled tweens no longer reach their ends, so the closed state is written out here,
      // and only when no new menu is up.
      menuDim_->alpha = 0;
      menuDim_->isVisible = false;
      startButton_->alpha = 1;
      if (!menuWindowOpen_) gameContext().sceneDepth = 1;
    }
  }

  // ---- Leaving -------------------------------------------------------------------------

  void back() {
    GameContext& g = gameContext();
    if (!g.gateOpen() || starting_) return;
    if (g.sceneDepth == 1) {
      // Preview and listeners stop before the change of scene is asked for, so neither runs on
      // into the next scene.
      leaveQuietly();
      g.nextScene(hubScene(), view);
    } else if (g.sceneDepth == 2) {
      if (menuWindowOpen_) return;  // the window on top closes itself
      g.isInputEnable = false;
      closeMenu();
      g.sceneDepth = 1;
      g.enableInput(300);
    }
  }

  // The selected chart's top three; local charts have no board.
  void askRanks() {
    // Reads cursor_ and diffCursor_, so callers change those first. With no selection, or a local
    // track, the strip is stopped and does not keep the ranks of the chart before.
    const musicPanel::Panel* p = cursor_ ? panelAt(*cursor_) : nullptr;
    const TrackRecord* r = p ? trackData().find(p->trackId) : nullptr;
    if (!r || r->isLocal())
      rankStrip::stop(ranks_);
    else
      rankStrip::select(ranks_, p->trackId, diffCursor_);
  }

  // Stops the preview and the list's per-frame scroll: every road out goes through here.
  void leaveQuietly() {
    preview_.stop();
    // The destructor may run when the engine is already gone, so it is asked for only while
    // running. Clearing the id makes a second call harmless, as when the scene is left and then
    // destroyed.
    if (cull_ && engine::Engine::running()) Engine::current().frameListeners().remove(cull_);
    cull_ = 0;
    if (wheel_ && engine::Engine::running()) Engine::current().input().removeListener(wheel_);
    wheel_ = 0;
    rankStrip::stop(ranks_);
    if (scroll_) removeTouchScroll(scroll_);
  }

  void start() {
    GameContext& g = gameContext();
    if (!g.gateOpen() || g.sceneDepth != 1 || starting_) return;
    // Set before the tutorial, so a second press during it cannot start another journey.
    starting_ = true;
    if (!g.isDocExists("sceneTutorial_play")) {
      // Nothing behind the tutorial reacts until it ends.
      auto cover = display::newHitRect(screen_.get(), 360, 640, 720, 1280);
      cover->name = "startCover";
      cover->onTouch = [](const engine::TouchEvent&) { return true; };
      cover->onTap = [](const engine::TapEvent&) { return true; };
      engine::NodeRef ref = cover;
      std::weak_ptr<bool> alive = alive_;
      popup::startSceneTutorial("play", [this, alive, ref] {
        // The cover is removed through its own weak reference, which works even when the scene has
        // gone; only the start itself needs the scene.
        if (auto c = ref.lock()) c->removeSelf();
        if (!alive.expired()) beginJourney();
      });
      return;
    }
    beginJourney();
  }

  void beginJourney() {
    GameContext& g = gameContext();
    // Cleared first so nothing of an earlier play is left in the request; fetchChart() fills it
    // after the delay.
    g.playData = PlayData{};
    preview_.stop();
    Engine::current().audio().stop(0);
    g.isBGMPlaying = false;
    g.playSFX("decide_play");
    g.createConnectionDim("Ready for journey..");
    std::weak_ptr<bool> alive = alive_;
    timers().performWithDelay(500, [this, alive] {
      if (!alive.expired()) fetchChart();
    });
  }

  void fetchChart() {
    GameContext& g = gameContext();
    const musicPanel::Panel* p = cursor_ ? panelAt(*cursor_) : nullptr;
    // With nothing selected, for example while the first download was declined, the start falls
    // back to this fixed track at difficulty 1.
    const std::string id = p ? p->trackId : "startingpoint";
    const int diff = p ? diffCursor_ : 1;
    const TrackRecord* r = trackData().find(id);
    if (!r) {
      g.removeConnectionDim();
      leaveQuietly();
      g.nextScene(hubScene(), view);
      return;
    }
    TrackInfo info{id, r->displayName, r->composer, r->diff, r->bpm, r->hash, r->lock};
    g.playData = freePlayRequest(info, diff);
    // A watched replay replaces the free-play request just made. watching_ is read for both
    // requests and emptied only afterwards, so the next start is an ordinary play.
    if (watching_) {
      setWatchRequest(WatchRequest{watching_->replay, "musicSelect", {}});
      g.playData = watchPlayRequest(id, displayTitle(info), info.composer, watching_->level,
                                    watching_->lvCursor, r->isLocal(), watching_->replay);
      watching_.reset();
    }
    // A local chart needs no download, so the scene changes at once, and lastSelectedDiff is not
    // stored on this road.
    if (r->isLocal()) {
      leaveQuietly();
      g.nextScene("playScene", view);
      return;
    }
    // Difficulty 1 to 3 picks entry 0 to 2 of the record, and that text is the file name of the
    // chart inside the track's folder.
    const std::string level = r->diff[static_cast<size_t>(diff - 1)];
    std::weak_ptr<bool> alive = alive_;
    rm::downloadResource(
        rm::trackFileUrl(id + "/" + level + ".bms"), std::string(DOWNLOADED_CHART),
        [this, alive, diff] {
          if (alive.expired()) return;
          leaveQuietly();
          // Stored only once the chart has arrived, so a failed download leaves the old setting in
          // place.
          gameContext().setSettingValue("lastSelectedDiff", diff);
          gameContext().nextScene("playScene", view);
        },
        [this, alive] {
          if (alive.expired()) return;
          gameContext().removeConnectionDim();
          // A failed download leads to the hub, as a missing record does. Staying would leave the
          // screen dead, because starting_ is still set.
          leaveQuietly();
          gameContext().nextScene(hubScene(), view);
        },
        engine::Dir::Temporary);
  }

  // Callbacks that may outlive the scene hold this weakly.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  NodePtr screen_, listWindow_, list_, menuDim_, menu_;
  NodePtr optionButton_, backButton_, startButton_;
  std::vector<musicPanel::Panel> panels_;
  rankStrip::Strip ranks_;
  // The selected position, empty until the first switch has succeeded. It may lag behind keyAt_
  // while a track loads or after one was declined.
  std::optional<int> cursor_;
  int diffCursor_ = 1;
  bool initialSelection_ = false;
  // True between the request for a track's resources and its answer.
  bool switching_ = false;
  bool starting_ = false;
  std::optional<KeptReplay> watching_;  // a start that watches this kept replay
  bool menuWindowOpen_ = false;
  nlohmann::json bests_;
  MusicPreview preview_;
  TouchScrollPtr scroll_;
  engine::TouchHandler scrollGate_;
  ui::LayerPtr layer_, menuLayer_;
  std::set<std::string> declined_;  // tracks whose download was refused or failed this visit
  std::optional<int> keyAt_;        // the panel the keys stand on (the selection, or one passed)
  engine::Input::ListenerId wheel_ = 0;
  engine::FrameListeners::Id cull_ = 0;
  engine::NodeRef closingMenu_;  // a closed menu while it fades out
  engine::TimerId closeTimer_ = 0;
  // The open window's handle; kept until the next one, never dropped from inside its own back.
  OptionWindowPtr window_;
};

}  // namespace

std::unique_ptr<engine::Scene> makeMusicSelectScene() {
  return std::make_unique<MusicSelectScene>();
}

}  // namespace loom
