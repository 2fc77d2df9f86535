// "storyMode": the floating column of chapter buttons, and over it the entry level of a chapter
// listing its dialogues and missions as far as the player's progress reaches.
#include <cmath>

#include "app/display_utils.h"
#include "app/focus.h"
#include "app/game_context.h"
#include "app/popup.h"
#include "app/popup_parts.h"
#include "app/text_rooms.h"
#include "app/touch_scroll.h"
#include "content/resource_manager.h"
#include "content/text_table.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "engine/tweens.h"
#include "story/story_data.h"
#include "story/story_manager.h"
#include "story/story_mode.h"
#include "story/story_scenes.h"

namespace loom {
namespace {

using engine::Easing;
using engine::Engine;
using engine::NodePtr;
using nlohmann::json;
namespace display = engine::display;
using popup::parts::imageAt;
using popup::parts::systemText;

constexpr const char* kDir = "res/graphics/storyMode/";
// Distance between neighbouring chapter buttons. It sets the rest positions in build and the
// keyboard scrolling in bringIntoView, which have to agree.
constexpr double kButtonGap = 282;
constexpr double kEntryGap = 178;

engine::Tweens& tweens() {
  return Engine::current().tweens();
}

NodePtr text(engine::Node* parent, const std::string& s, double x, double y,
             const std::string& font, double size,
             engine::TextAlign align = engine::TextAlign::Center) {
  auto n = display::newText(parent, {.text = s, .font = font, .fontSize = size, .align = align});
  n->x = x, n->y = y;
  // A left-aligned text is anchored at its left edge, so x means where the text starts and not its
  // centre.
  if (align == engine::TextAlign::Left) n->anchorX = 0;
  return n;
}

// Same as above for a text with a limited place: the string is fitted to the room first, and font
// and size come from the room.
NodePtr text(engine::Node* parent, const std::string& s, double x, double y,
             const textRoom::Room& room, engine::TextAlign align = engine::TextAlign::Center) {
  return text(parent, textRoom::fit(s, room), x, y, textRoom::fontOf(gameContext().fonts, room),
              room.size, align);
}

// Level 1 is the chapter column and level 2 the entry list laid over it. Taps, keys and the Screen
// calls end in the same four handlers (chapterTapped, entryTapped, entryBack, chapterBack), and
// these test level_ and the input gate themselves, so a control of the covered level does nothing.
class StoryModeScene : public engine::Scene, public storyMode::Screen {
 public:
  void show(engine::Phase phase) override {
    // The scene is built once per showing, in the Will phase; building in the other phase too
    // would double the nodes and listeners.
    if (phase != engine::Phase::Will) return;
    build();
  }
  void hide(engine::Phase) override {}
  // The frame listener captures this, so it has to be gone before the scene is.
  void destroy() override { stopMotion(); }

  // storyMode::Screen
  int level() const override { return level_; }
  int chapterButtons() const override { return static_cast<int>(buttons_.size()); }
  NodePtr chapterButton(int i) const override {
    // Positions count from 1. at() throws for one outside the column, including 0, which wraps to
    // a huge index.
    return buttons_.at(static_cast<size_t>(i - 1)).node;
  }
  int entryItems() const override { return static_cast<int>(entries_.size()); }
  NodePtr entryItem(int k) const override { return entries_.at(static_cast<size_t>(k - 1)); }
  NodePtr column() const override { return column_; }
  NodePtr entryList() const override { return entryList_; }
  void pressChapter(int i) override { chapterTapped(i); }
  void pressEntry(int k) override { entryTapped(k); }
  void pressBack() override { level_ == 2 ? entryBack() : chapterBack(); }
  bool entryScrolls() const override { return entryScroll_ && !entryScroll_->removed; }

 private:
  // A chapter's node with its manifest record. restY is the height the floating motion swings
  // around, kept apart from node->y, which changes with the frames.
  struct Button {
    NodePtr node;
    json record;
    std::string displayName;
    double restY = 0;
  };

  void build() {
    GameContext& g = gameContext();
    level_ = 1;
    buttons_.clear();
    entries_.clear();
    grp_ = display::newGroup(view.get());
    grp_->name = "storyModeGrp";
    imageAt(grp_.get(), std::string(kDir) + "background.png", 360, 640);
    auto clip = display::newContainer(grp_.get(), 720, 1080);
    clip->x = 360, clip->y = 740;
    g.playGameBGM();
    // The copy in the game context is refreshed from the store here, before openEntries works out
    // from it how far the player has come.
    g.storyProgressData = storyManager::loadStoredProgress();

    column_ = display::newGroup(clip.get());
    column_->name = "chapterColumn";
    // The upper end of the column's travel. The same -350 is scroll_top below and the upper limit
    // in bringIntoView; change them together.
    column_->y = -350;
    const json chapters = storyData::manifestChapters();
    for (size_t n = 0; n < chapters.size(); ++n) {
      const int i = static_cast<int>(n) + 1;
      Button b;
      b.record = chapters[n];
      b.displayName = systemText(b.record.value("displayName", ""));
      b.restY = (i - 1) * kButtonGap;
      b.node = chapterButtonNode(b, i);
      buttons_.push_back(b);
    }
    columnScroll_ = createTouchScroll(
        column_,
        {.scroll_top = -350, .scroll_bot = (static_cast<double>(buttons_.size()) - 1) * -300});
    // Taken just before the listener is added, so the sine in floatColumn starts near 0 and the
    // buttons do not jump on the first frame.
    shownAt_ = Engine::current().now();
    motion_ = Engine::current().frameListeners().add([this](double now) { floatColumn(now); });

    // The bars are created after the clipped column and so lie over its ends.
    imageAt(grp_.get(), std::string(kDir) + "topbar.png", 360, 70);
    imageAt(grp_.get(), std::string(kDir) + "bottom.png", 360, 1170);
    back_ = imageAt(grp_.get(), std::string(popup::kCommonDir) + "button_back.png",
                    g.buttonPosX[0][0], g.buttonPosY);
    back_->xScale = back_->yScale = 0.8;
    back_->onTap = [this](const engine::TapEvent&) {
      chapterBack();
      return true;
    };

    // The buttons and back_ must exist by now, because the focus layer takes their nodes. Chapters
    // are added first, so a focus index below buttons_.size() is a chapter; bringIntoView relies
    // on that.
    layer_ = ui::pushLayer(grp_);
    for (size_t n = 0; n < buttons_.size(); ++n)
      layer_->add({.node = buttons_[n].node,
                   .press = [this, n] { chapterTapped(static_cast<int>(n) + 1); },
                   .throughClosedGate = true});
    layer_->add({.node = back_, .press = [this] { chapterBack(); }});
    layer_->onBack = [this] { chapterBack(); };
    // Up and Down are handled here so that the column can follow the focus after the move.
    // Returning false leaves the other actions unhandled.
    layer_->onAction = [this](ui::Action a) {
      if (a != ui::Action::Up && a != ui::Action::Down) return false;
      layer_->move(a);
      bringIntoView(layer_->focused());
      return true;
    };

    // The scene tutorial starts when its document is not there yet.
    if (!g.isDocExists("sceneTutorial_storyMode")) popup::startSceneTutorial("storyMode");
    g.enableInput(500);
  }

  NodePtr chapterButtonNode(const Button& b, int i) {
    const Fonts& f = gameContext().fonts;
    auto btn = display::newGroup(column_.get());
    btn->name = "chapter_" + b.record.value("chapter", "");
    btn->y = b.restY;
    // Odd chapters start 30 to the right and even ones 30 to the left, invisible; the tween at the
    // end brings them to x 0 and full opacity.
    btn->x = i % 2 == 1 ? 30 : -30;
    btn->alpha = 0;
    auto item = imageAt(btn.get(), std::string(kDir) + "item.png", 0, 0);
    const bool released = b.record.value("isReleased", false);
    // each open chapter shows its own world; a locked one shows the lock in its place
    if (released)
      imageAt(btn.get(), std::string(kDir) + "planet_" + b.record.value("chapter", "") + ".png",
              190, 16)
          ->name = "planet";
    text(btn.get(), b.record.value("index", ""), -250, -38, f.josefin_bold, 22,
         engine::TextAlign::Left);
    text(btn.get(), b.displayName, -250, 12, textRoom::kChapterName, engine::TextAlign::Left);
    const bool main = b.record.value("type", "") == "main";
    imageAt(btn.get(), std::string(kDir) + (main ? "mainstory.png" : "substroy.png"), 200, -80);
    // The lock picture and its two texts are added after the chapter's own texts and so cover
    // them.
    if (!released) {
      imageAt(btn.get(), std::string(kDir) + "locked.png", 0, 0);
      text(btn.get(), "TO BE CONTINUED!", 0, -8, f.josefin_bold, 30);
      text(btn.get(), systemText("story_toBeContinue"), 0, 34, textRoom::kChapterLocked);
    }
    auto fx =
        display::newSprite(btn.get(), std::string(kDir) + "item_fx.png", {274, 116, 16}, 500, 1);
    fx->name = "fx";
    fx->xScale = fx->yScale = 2.5;
    fx->blendMode = engine::BlendMode::Add;
    // The handler captures the number and not the Button, because b is the caller's local and is
    // copied into buttons_ only afterwards.
    item->onTap = [this, i](const engine::TapEvent&) {
      chapterTapped(i);
      return true;
    };
    // The tween may end after the button has been removed, so its completion locks a weak
    // reference before playing the effect.
    engine::NodeRef fxRef = fx;
    // The buttons arrive one after another: chapter 3 waits 400 ms and is in place after 900 ms.
    tweens().to(btn, {.to = {.x = 0.0, .alpha = 1},
                      .time = 500,
                      .delay = (i - 1) * 200.0,
                      .easing = Easing::OutCubic,
                      .onComplete = [fxRef] {
                        if (auto s = fxRef.lock()) display::playSprite(*s);
                      }});
    return btn;
  }

  // Moves the buttons up and down by at most 10, neighbours in opposite directions. At 2356 after
  // shownAt_ the sine is about 1, so the first button is 10 below its rest and the second 10
  // above. Working from restY and not from the current y keeps errors from adding up over the
  // frames.
  void floatColumn(double now) {
    const double offset = std::sin((now - shownAt_) / 1500) * 10;
    for (size_t n = 0; n < buttons_.size(); ++n)
      if (buttons_[n].node)
        buttons_[n].node->y = buttons_[n].restY + (n % 2 == 0 ? offset : -offset);
  }

  // May be called more than once, as when leaving the scene is followed by destroy: motion_ is 0
  // after the first call and the removal is skipped. The engine is asked for only while it runs.
  void stopMotion() {
    if (motion_ && Engine::running()) Engine::current().frameListeners().remove(motion_);
    motion_ = 0;
  }

  // Keys: keep the focused chapter inside the clipping area.
  void bringIntoView(int focused) {
    // The back button's index lies past the chapters, so focusing it leaves the column where it
    // is.
    if (focused < 0 || focused >= static_cast<int>(buttons_.size())) return;
    // Places the focused button one gap below the column's top position. With five buttons the
    // limits are -1200 and -350: index 2 gives -350 - 564 + 282 = -632, while index 0 would give
    // -68 and is held at -350.
    const double y = std::clamp(-350 - focused * kButtonGap + kButtonGap,
                                (buttons_.size() - 1) * -300.0, -350.0);
    column_->y = y;
  }

  void playFx(const Button& b) {
    if (auto fx = childNamed(b.node.get(), "fx")) {
      // Rewinds first, since the effect has already played when the button arrived.
      display::setSpriteFrame(*fx, 0);
      display::playSprite(*fx);
    }
  }

  void chapterTapped(int i) {
    GameContext& g = gameContext();
    const Button& b = buttons_.at(static_cast<size_t>(i - 1));
    // Tested before the level and the gate, so a locked chapter answers with the alert sound even
    // while input is shut. This is also why the focus layer passes presses through the closed
    // gate.
    if (!b.record.value("isReleased", false)) {
      g.playSFX("alert_abnormal");
      return;
    }
    if (level_ != 1 || !g.gateOpen()) return;
    g.playSFX("click_menu");
    playFx(b);
    openEntries(b);
  }

  // Builds the second level over the column, which stays in place underneath. entryBack undoes
  // this: whatever is changed here outside entryLayer_ has to be restored there.
  void openEntries(const Button& b) {
    GameContext& g = gameContext();
    const Fonts& f = g.fonts;
    // Stopped and not removed, because entryBack resumes the same scroll.
    stopTouchScroll(columnScroll_);
    level_ = 2;
    chapter_ = b.record.value("chapter", "");
    chapterName_ = b.displayName;
    // A chapter whose list cannot be loaded becomes an empty object: no entries appear, but the
    // back button still works.
    list_ = storyData::chapterList(chapter_).value_or(json::object());

    entryLayer_ = display::newGroup(grp_.get());
    entryLayer_->name = "entryLayer";
    auto dim = imageAt(entryLayer_.get(), std::string(kDir) + "dim_item.png", 360, 640);
    // Takes the taps that miss an entry, so they do not reach the chapter buttons below.
    dim->onTap = [](const engine::TapEvent&) { return true; };
    dim->alpha = 0;
    tweens().to(dim, {.to = {.alpha = 1}, .time = 500});
    auto index = text(entryLayer_.get(), b.record.value("index", ""), 360, 92, f.josefin_bold, 24);
    originFrom(index, {.alpha = 0, .x = -50, .time = 500, .transition = Easing::OutCubic});
    auto name = text(entryLayer_.get(), chapterName_, 360, 135, textRoom::kChapterHead);
    originFrom(name,
               {.alpha = 0, .y = -30, .time = 500, .delay = 500, .transition = Easing::OutCubic});

    // The reach: one past the completed entries (an unbroken run from the first).
    json& progress = g.storyProgressData;
    // Progress of another shape is replaced by an empty object or array, so the loop below has
    // something to count and the first entry is reachable.
    if (!progress.is_object()) progress = json::object();
    if (!progress.contains(chapter_) || !progress[chapter_].is_array())
      progress[chapter_] = json::array();
    int done = 0;
    for (const auto& v : progress[chapter_])
      if (!v.is_null()) ++done;
    // Two values that are not null give done 2 and reach 3, so the player sees entries 1 to 3.
    const int reach = done + 1;

    auto clip = display::newContainer(entryLayer_.get(), 720, 1120);
    clip->x = 360, clip->y = 720;
    entryList_ = display::newGroup(clip.get());
    entryList_->name = "entryList";
    entries_.clear();
    // In a finished chapter the reach is one past the list: with five entries done it is 6, and
    // five are shown.
    const int shown = std::min(reach, storyData::entryCount(list_));
    for (int k = 1; k <= shown; ++k) entries_.push_back(entryNode(k));
    // The entry level has a back button of its own, created below; entryBack shows this one again.
    back_->isVisible = false;
    // The list scrolls from a reach of 3. At 3 both limits are 0; at 5 the list may move up by two
    // gaps, to -356.
    if (reach >= 3)
      entryScroll_ =
          createTouchScroll(entryList_, {.scroll_top = 0, .scroll_bot = (reach - 3) * -kEntryGap});

    auto under = imageAt(entryLayer_.get(), std::string(kDir) + "dim_item_under.png", 360, 1150);
    under->alpha = 0;
    under->onTap = [](const engine::TapEvent&) { return true; };
    tweens().to(under, {.to = {.alpha = 1}, .time = 500, .delay = 500});
    auto back =
        imageAt(entryLayer_.get(), std::string(popup::kCommonDir) + "button_back.png", 360, 1150);
    back->xScale = back->yScale = 0.8;
    back->onTap = [this](const engine::TapEvent&) {
      entryBack();
      return true;
    };

    // Entries go in first and the back button last, so the focus index of entry k is k - 1 and the
    // back button's is entries_.size(). The test in onAction depends on this order.
    entryFocus_ = ui::pushLayer(entryLayer_);
    for (size_t n = 0; n < entries_.size(); ++n)
      entryFocus_->add(
          {.node = entries_[n], .press = [this, n] { entryTapped(static_cast<int>(n) + 1); }});
    entryFocus_->add({.node = back, .press = [this] { entryBack(); }});
    entryFocus_->onBack = [this] { entryBack(); };
    entryFocus_->onAction = [this](ui::Action a) {
      if (a != ui::Action::Up && a != ui::Action::Down) return false;
      entryFocus_->move(a);
      const int k = entryFocus_->focused();
      // Here k counts from 0. The focused entry is kept one gap below the top: index 3 moves the
      // list to -356, if scroll_bot allows it, and index 0 would give +178 and is held at 0.
      if (k < static_cast<int>(entries_.size()) && entryScrolls())
        entryList_->y = std::clamp(-(k - 1) * kEntryGap, entryScroll_->scroll_bot, 0.0);
      return true;
    };
  }

  // Fields missing from the record become empty strings, so an incomplete entry still gets a row.
  NodePtr entryNode(int k) {
    const json entry = storyData::chapterEntry(list_, k).value_or(json::object());
    const std::string type = entry.value("type", "");
    auto item = display::newGroup(entryList_.get());
    item->name = "entry_" + std::to_string(k);
    // The first row lies at -440 and the third at -440 + 356 = -84.
    item->y = -440 + (k - 1) * kEntryGap;
    auto pic = imageAt(item.get(), std::string(kDir) + "chapterItem.png", 0, 0);
    display::newImageRect(item.get(), "res/graphics/mission/thumb_" + type + ".png", 126, 126)->x =
        -245;
    text(item.get(), systemText(type == "mission" ? "story_mission" : "story_dialogue"), -160, -42,
         textRoom::kEntryKind, engine::TextAlign::Left)
        ->fill = {0.55, 0.9, 1, 1};
    // Title and location are keys in the text asset named after the chapter; a key that is not
    // found shows as an empty text.
    text(item.get(), tsvParser::getAssetString(chapter_, entry.value("title", "")).value_or(""),
         -160, 0, textRoom::kEntryTitle, engine::TextAlign::Left);
    text(item.get(), tsvParser::getAssetString(chapter_, entry.value("location", "")).value_or(""),
         -160, 42, textRoom::kEntryPlace, engine::TextAlign::Left)
        ->alpha = 0.8;
    pic->onTap = [this, k](const engine::TapEvent&) {
      entryTapped(k);
      return true;
    };
    // Rows slide in one after another: the third starts after 500 + 600 = 1100 ms.
    originFrom(item, {.alpha = 0,
                      .x = -50,
                      .time = 800,
                      .delay = 500 + (k - 1) * 300.0,
                      .transition = Easing::OutCirc});
    return item;
  }

  void entryTapped(int k) {
    GameContext& g = gameContext();
    if (level_ != 2 || !g.gateOpen()) return;
    // One fetch at a time: the gate stays shut until it has ended.
    g.isInputEnable = false;
    g.playSFX("decide_appstart");
    g.createConnectionDim("Resource Checking..");
    std::vector<std::string> tracks;
    // Entries of "resource" that are not strings are passed over. Without the array the track list
    // stays empty, and the load is still asked for.
    if (list_.contains("resource") && list_["resource"].is_array())
      for (const auto& t : list_["resource"])
        if (t.is_string()) tracks.push_back(t);
    // The load can finish after the scene has been destroyed. The callbacks hold this token weakly
    // and check it before they touch this.
    auto alive = std::weak_ptr<bool>(alive_);
    resourceManager::batchLoadResource(
        tracks,
        [this, alive, k] {
          if (alive.expired()) return;
          startChapter(k);
        },
        [alive] {
          if (alive.expired()) return;
          GameContext& ctx = gameContext();
          ctx.removeConnectionDim();
          popup::newPopup(popup::parts::systemText("story_resourceFail_title"),
                          popup::parts::systemText("story_resourceFail_detail"));
        });
  }

  // Fades the screen while the chapter's intro plays, and hands over to startStory when the intro
  // calls back. The connection dim put up by entryTapped stays until then.
  void startChapter(int k) {
    tweens().to(grp_, {.to = {.alpha = 0}, .time = 1500});
    auto alive = std::weak_ptr<bool>(alive_);
    gameContext().playAnimInstance("intro_" + chapter_, [this, alive, k] {
      if (alive.expired()) return;
      NodePtr screen = grp_;
      // Scrolls and the frame listener go before the group, since they work on nodes inside it.
      removeTouchScroll(entryScroll_);
      removeTouchScroll(columnScroll_);
      stopMotion();
      screen->removeSelf();
      gameContext().removeConnectionDim();
      // startStory takes its strings by reference and changes the scene, so it gets local copies
      // and not members of the scene being left.
      const std::string chapter = chapter_, name = chapterName_;
      list_ = json::object();
      storyManager::startStory(chapter, k, screen, name);
    });
  }

  // Returns to the column: drops the entry scroll and nodes, resumes the column's scroll and shows
  // its back button. The gate is shut meanwhile and asked to open again with 200.
  void entryBack() {
    GameContext& g = gameContext();
    if (level_ != 2 || !g.gateOpen()) return;
    g.isInputEnable = false;
    g.playSFX("decide_cancel");
    removeTouchScroll(entryScroll_);
    entryScroll_.reset();
    resumeTouchScroll(columnScroll_);
    if (entryLayer_) entryLayer_->removeSelf();
    entryLayer_.reset();
    // pressEntry and the focus handlers index this vector, so it must not keep rows of the removed
    // layer.
    entries_.clear();
    level_ = 1;
    back_->isVisible = true;
    g.enableInput(200);
  }

  // Leaves for the mode select scene. Scrolls and motion are stopped first, because they act on
  // nodes of the group handed to nextScene.
  void chapterBack() {
    GameContext& g = gameContext();
    if (level_ != 1 || !g.gateOpen()) return;
    removeTouchScroll(entryScroll_);
    removeTouchScroll(columnScroll_);
    stopMotion();
    g.nextScene("modeSelect", grp_);
  }

  // Life token of the scene. It expires when the scene is destroyed, which tells callbacks holding
  // a weak copy not to use this.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  int level_ = 1;
  NodePtr grp_, column_, back_, entryLayer_, entryList_;
  std::vector<Button> buttons_;
  std::vector<NodePtr> entries_;
  TouchScrollPtr columnScroll_, entryScroll_;
  ui::LayerPtr layer_, entryFocus_;
  // Id of the floating motion's frame listener; 0 means none is registered.
  engine::FrameListeners::Id motion_ = 0;
  double shownAt_ = 0;
  std::string chapter_, chapterName_;
  json list_ = json::object();
};

}  // namespace

std::unique_ptr<engine::Scene> makeStoryModeScene() {
  return std::make_unique<StoryModeScene>();
}

}  // namespace loom
