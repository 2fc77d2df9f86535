// "mission": the mission handed over in `mission` — its track, titles and three objectives with
// their stars — and the buttons that start its play, open the option windows or go back.
#include "app/focus.h"
#include "app/game_context.h"
#include "app/popup.h"
#include "app/popup_parts.h"
#include "app/text_rooms.h"
#include "content/resource_manager.h"
#include "content/text_table.h"
#include "content/track_catalog.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "scenes/option_window.h"
#include "story/mission_screen.h"
#include "story/story_manager.h"
#include "story/story_scenes.h"

namespace loom {
namespace {

using engine::NodePtr;
using nlohmann::json;
namespace display = engine::display;
using popup::parts::imageAt;
using popup::parts::systemText;

constexpr const char* kDir = "res/graphics/mission/";
// The order here is shared: entry i-1 is objective i's key, the row and star i on the screen, and
// slot i-1 of `clearCondition`, which the mission check reads as easy, normal, hard.
constexpr const char* kObjectives[] = {"easy", "normal", "hard"};

// x and y place the text's centre, but with Left the anchor moves to the left edge, so x is then
// where the text starts. A width of 0 is the default.
NodePtr text(engine::Node* parent, const std::string& s, double x, double y,
             const std::string& font, double size, double width = 0,
             engine::TextAlign align = engine::TextAlign::Center) {
  auto n = display::newText(
      parent, {.text = s, .font = font, .fontSize = size, .width = width, .align = align});
  n->x = x, n->y = y;
  if (align == engine::TextAlign::Left) n->anchorX = 0;
  return n;
}

// Passes the string through `textRoom::fit` before drawing, so long titles and translated texts
// are handled by the room's rules and not by a wrap width.
NodePtr text(engine::Node* parent, const std::string& s, double x, double y,
             const textRoom::Room& room, engine::TextAlign align = engine::TextAlign::Center) {
  return text(parent, textRoom::fit(s, room), x, y, textRoom::fontOf(gameContext().fonts, room),
              room.size, 0, align);
}

// `sceneDepth` decides whether the buttons act: 1 while this screen is on top, 2 while an option
// window is open. Taps, keys and tests all go through press(), and the actions behind it check
// usable() first.
class MissionScene : public engine::Scene, public missionScreen::Screen {
 public:
  // The screen is built in the Will phase alone; acting on other phases too would build a second
  // group and push a second layer.
  void show(engine::Phase phase) override {
    if (phase != engine::Phase::Will) return;
    build();
  }

  NodePtr button(missionScreen::Button b) const override {
    return buttons_[static_cast<size_t>(b)];
  }
  // i runs from 1 to 3 and is not range checked; 0 would wrap to a huge index.
  NodePtr star(int i) const override { return stars_[static_cast<size_t>(i - 1)]; }
  NodePtr jacket() const override { return jacket_; }
  void press(missionScreen::Button b) override {
    switch (b) {
      case missionScreen::Button::Sync:
        openWindow(true);
        break;
      case missionScreen::Button::Option:
        openWindow(false);
        break;
      case missionScreen::Button::Back:
        back();
        break;
      case missionScreen::Button::Start:
        start();
        break;
    }
  }

 private:
  void build() {
    GameContext& g = gameContext();
    const Fonts& f = g.fonts;
    g.fadeOutBGM();
    const Mission m = g.mission;
    // The fallback is an empty object, not a null json, because value() throws on anything that is
    // not an object.
    entry_ = m.chapterTable.value_or(json::object());
    chapter_ = m.chapterName.value_or("");
    index_ = m.index.value_or(0);
    const std::string track = entry_.value("track", "");
    // Looks a key up in the chapter's own text asset; a missing key gives an empty text, not an
    // error.
    auto asset = [&](const std::string& key) {
      return tsvParser::getAssetString(chapter_, key).value_or("");
    };

    grp_ = display::newGroup(view.get());
    grp_->name = "missionGrp";
    imageAt(grp_.get(), std::string(kDir) + "bg.png", 360, 640);
    imageAt(grp_.get(), std::string(kDir) + "panel.png", 360, 370);
    // Without the file jacket_ stays null; the other items have fixed positions, so nothing moves
    // up to fill the gap.
    if (resourceManager::isFileExists(resourceManager::jacketFileName(track))) {
      jacket_ = display::newImageRect(grp_.get(), resourceManager::jacketFileName(track), 238, 238,
                                      engine::Dir::Documents);
      jacket_->x = 360, jacket_->y = 290;
    }
    text(grp_.get(), m.chapterDisplayName.value_or(""), 360, 120, textRoom::kMissionChapter)
        ->fill = {0.55, 0.9, 1, 1};
    text(grp_.get(), asset(entry_.value("title", "")), 360, 468, textRoom::kMissionTitle);
    text(grp_.get(), asset(entry_.value("location", "")), 360, 512, textRoom::kMissionPlace)
        ->alpha = 0.8;
    imageAt(grp_.get(), std::string(kDir) + "seperator.png", 360, 550);
    resourceManager::getTrackNameText(
        track, {.parent = grp_.get(), .font = f.notosans_bold, .fontSize = 24, .x = 360, .y = 600});

    imageAt(grp_.get(), std::string(kDir) + "objectBox.png", 360, 895);
    const auto status =
        storyManager::getMissionClearStatus(storyManager::progressValue(chapter_, index_));
    for (int i = 1; i <= 3; ++i) {
      // Rows lie 110 apart at y 785, 895 and 1005, so the second one sits on the centre of the box
      // drawn at 895.
      const double y = 785 + (i - 1) * 110;
      auto row = imageAt(grp_.get(), std::string(kDir) + "list_detail.png", 360, y);
      row->xScale = row->yScale = 0.85;
      // The size test comes first so that a status with fewer than three flags shows the remaining
      // objectives as not met.
      const bool met =
          static_cast<size_t>(i - 1) < status.size() && status[static_cast<size_t>(i - 1)];
      // contains() must come before the [] lookup: on this non-const json, [] would add a null
      // member for a missing objective, and value() throws on null.
      const std::string key =
          entry_.contains(kObjectives[i - 1]) ? entry_[kObjectives[i - 1]].value("text", "") : "";
      text(grp_.get(), asset(key), 170, y, textRoom::kObjective, engine::TextAlign::Left);
      auto s = imageAt(grp_.get(),
                       std::string(kDir) + "star_" + std::to_string(i) +
                           (met ? "_enabled.png" : "_disabled.png"),
                       115, y);
      s->xScale = s->yScale = 0.85;
      s->name = met ? "star_enabled" : "star_disabled";
      stars_[static_cast<size_t>(i - 1)] = s;
    }

    // The order must match missionScreen::Button, because the loop below casts the index to that
    // enum; the same index also picks the x position.
    const std::string pics[] = {std::string(popup::kCommonDir) + "button_sync.png",
                                std::string(popup::kCommonDir) + "button_option.png",
                                std::string(kDir) + "button_back.png",
                                std::string(kDir) + "button_start.png"};
    layer_ = ui::pushLayer(grp_);
    for (size_t b = 0; b < 4; ++b) {
      auto n = imageAt(grp_.get(), pics[b], g.buttonPosX[3][b], g.buttonPosY);
      n->xScale = n->yScale = 0.85;
      const auto which = static_cast<missionScreen::Button>(b);
      // The handlers hold a bare `this`, so the buttons and the layer must not fire after the
      // scene object is gone.
      n->onTap = [this, which](const engine::TapEvent&) {
        press(which);
        return true;
      };
      buttons_[b] = n;
      layer_->add({.node = n, .press = [this, which] { press(which); }});
    }
    // Index 3 is Start, the last button added to the layer.
    layer_->setFocus(3);
    layer_->onBack = [this] { press(missionScreen::Button::Back); };

    g.dimOut(500, 500);
    g.enableInput(500);
    // Opens the depth half of usable(); at another depth the buttons do nothing.
    g.sceneDepth = 1;
  }

  bool usable() const {
    const GameContext& g = gameContext();
    return g.gateOpen() && g.sceneDepth == 1;
  }

  void start() {
    if (!usable()) return;
    GameContext& g = gameContext();
    // Input goes off before the download begins, and neither callback below turns it on again,
    // since both leave for another scene.
    g.isInputEnable = false;
    g.playSFX("decide_play");
    const std::string id = entry_.value("track", "");
    const TrackRecord* record = trackData().find(id);
    // A track missing from the catalogue still goes on with its id alone; the other fields keep
    // their defaults.
    TrackInfo track;
    track.id = id;
    if (record) {
      track.displayName = record->displayName;
      track.composer = record->composer;
      track.diff = record->diff;
      track.bpm = record->bpm;
      track.hash = record->hash;
      track.lock = record->lock;
    }
    MissionInfo info;
    // Keeps diff within 1 to 3: a stored 5 becomes 3, a 0 becomes 1, and a missing one counts as
    // 1.
    info.diff = std::clamp(entry_.value("diff", 1), 1, 3);
    info.judge = entry_.value("judge", 1);
    info.gauge = entry_.value("gauge", 1);
    // Gathers the condition words of each objective, skipping anything that is not a text. An
    // objective without conditions leaves an empty list, which the mission check counts as met
    // once the play is cleared.
    for (size_t i = 0; i < 3; ++i)
      if (entry_.contains(kObjectives[i]) && entry_[kObjectives[i]].contains("condition"))
        for (const auto& w : entry_[kObjectives[i]]["condition"])
          if (w.is_string()) info.clearCondition[i].push_back(w.get<std::string>());
    // Must be set before the level is read from it below to name the chart file.
    g.playData = missionRequest(track, info);
    g.createConnectionDim("Check Resources..");
    // The callbacks capture this reference and lock it when they run, so they do not touch the
    // scene object itself.
    engine::NodeRef screen = grp_;
    const std::string level = g.playData.level.value_or("");
    resourceManager::downloadResource(
        resourceManager::trackFileUrl(id + "/" + level + ".bms"), std::string(DOWNLOADED_CHART),
        [screen] { gameContext().nextScene("playScene", screen.lock()); },
        [screen] {
          // On a failed download the connection dim is taken down before the return to story mode.
          gameContext().removeConnectionDim();
          gameContext().nextScene("storyMode", screen.lock());
        },
        engine::Dir::Temporary);
  }

  void back() {
    if (!usable()) return;
    GameContext& g = gameContext();
    g.playSFX("decide_cancel");
    g.isInputEnable = false;
    g.nextScene("storyMode", grp_);
  }

  void openWindow(bool sync) {
    if (!usable()) return;
    GameContext& g = gameContext();
    // Set before the window is made, so a further press of any button is refused by usable() while
    // the window is up.
    g.sceneDepth = 2;
    g.playSFX("click_setup");
    window_ = sync ? syncSetting::renderPlayOption(2) : speedSetting::renderPlayOption(2);
    // With no window there is no onBackFunction to restore the depth, so it is put back here;
    // otherwise the buttons would stay dead.
    if (!window_) {
      g.sceneDepth = 1;
      return;
    }
    if (window_->view) grp_->insert(window_->view);
    window_->onBackFunction = [] { gameContext().sceneDepth = 1; };
  }

  NodePtr grp_, jacket_;
  std::array<NodePtr, 4> buttons_{};
  std::array<NodePtr, 3> stars_{};
  ui::LayerPtr layer_;
  // Holds the last window opened until the next one replaces it; closing does not clear it.
  OptionWindowPtr window_;
  // Kept after build() because start() reads the track, settings and conditions from it.
  json entry_ = json::object();
  std::string chapter_;
  int index_ = 0;
};

}  // namespace

std::unique_ptr<engine::Scene> makeMissionScene() {
  return std::make_unique<MissionScene>();
}

}  // namespace loom
