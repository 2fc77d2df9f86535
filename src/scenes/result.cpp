/*
 * Shows the outcome of a finished play, stores it where it counts and leads on to the next scene.
 * show() draws the figures from the shared PlayData, then updates records and sends the ranking,
 * then runs achievements and the mission outcome, and attaches the buttons last. That order
 * matters, since the later steps read what the earlier ones have written. Replay, share and next
 * act only while the input gate is open and no other scene lies on top. Story plays take their own
 * way: no records, no sharing, and next continues the story.
 */
#include "scenes/result.h"

#include <optional>
#include <string>

#include "app/focus.h"
#include "app/game_context.h"
#include "app/popup.h"
#include "app/popup_parts.h"
#include "app/watch_mark.h"
#include "content/resource_manager.h"
#include "content/text_table.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "scenes/music_panel.h"
#include "scenes/result_rank.h"
#include "scenes/result_records.h"
#include "scenes/story_link.h"
#include "scenes/timing_window.h"
#include "story/achievements.h"

namespace loom {
namespace {

using engine::Engine;
using engine::NodePtr;
namespace display = engine::display;

constexpr const char* kDir = "res/graphics/result/";
constexpr const char* kShareFile = "share.jpg";
// The first colour marks a gain over the old best, the second a best that still stands.
constexpr engine::Color kGain{0.45, 1, 0.78, 1}, kBest{0.62, 0.66, 0.8, 1};

std::string art(const char* name) {
  return std::string(kDir) + name;
}

NodePtr textAt(engine::Node* parent, const std::string& text, double x, double y,
               const std::string& font, double size, const char* name = "") {
  auto node = popup::parts::centredText(parent, text, x, y, font, size);
  node->name = name;
  return node;
}

using popup::parts::imageAt;

// Keeps a single line inside `width` by scaling it down.
void fitWidth(engine::Node& node, double width) {
  // A line of 800 in a width of 640 gets scale 0.8; a narrower one is left as it is.
  if (node.width > width) node.xScale = node.yScale = width / node.width;
}

// The last `keep` characters of a path, so a long one still fits its line.
std::string tailOf(const std::string& path, size_t keep) {
  if (path.size() <= keep) return path;
  // The count is in bytes, so the cut may fall inside a UTF-8 character. The loop then moves
  // forward past continuation bytes, and the tail may be a little shorter than `keep`. A path of
  // 40 bytes with keep 34 starts at byte 6.
  size_t from = path.size() - keep;
  while (from < path.size() && (static_cast<unsigned char>(path[from]) & 0xC0) == 0x80) ++from;
  return "…" + path.substr(from);
}

// The scene object can be shown more than once, so show() sets its per-play state anew instead of
// relying on the initial values.
class ResultScene : public engine::Scene {
 public:
  void show(engine::Phase phase) override {
    if (phase != engine::Phase::Will) return;
    GameContext& g = gameContext();
    // The gate stays shut while the screen is built; enableInput at the end of show() opens it
    // after a delay.
    g.isInputEnable = false;
    g.curScene = "result";
    PlayData& pd = g.playData;
    story_ = pd.isStory.value_or(false);
    passed_ = false;
    // This runs before the records are updated, because showImprovements() later picks its colours
    // from the marks in the play data.
    resultRecords::clearMarks(pd);

    // Shown again while current (a story entry that stays here): start from a clean slate.
    if (screen_ && !screen_->dead) screen_->removeSelf();
    screen_ = display::newGroup(view.get());
    screen_->name = "resultScreen";
    layer_ = ui::pushLayer(screen_);
    buildOutcome(pd);

    // A watched play (autoplay, a replay) is shown, marked, and stores nothing.
    const bool watched = isWatched(pd);
    // watchMode is read without a check of its own, so isWatched() may be true only when it is
    // set.
    if (watched) newWatchMark(screen_.get(), *pd.watchMode, 360, 40);
    // Only a finished, cleared play outside the story, and not a watched one, reaches the records
    // and the rankings. A flag that was never set counts as false.
    const bool kept =
        !watched && pd.isFinished.value_or(false) && pd.isCleared.value_or(false) && !story_;
    if (kept) {
      g.createConnectionDim("Communicating with server..");
      resultRecords::updateBestRecords(pd);
      resultRank::submitAndShow(screen_, pd);
      // The checks above are done by now, so the first firing lowers the dim.
      dimTimer_ = Engine::current().timers().performWithDelay(
          500,
          [this] {
            gameContext().removeConnectionDim();
            // The repeat count of 0 lets the timer go on firing, so it cancels itself after the
            // first time. The screen is named as its owner.
            Engine::current().timers().cancel(dimTimer_);
          },
          0, {.owner = screen_});
    }
    // This must follow updateBestRecords, and it runs for plays that are not kept as well, which
    // `kept` tells it.
    showImprovements(pd, kept);

    // The counters first, so this play counts toward the checks that follow.
    if (!watched) {
      // An event play is left out of the counters but still goes through the achievement check.
      if (playKind(pd) != PlayKind::Event) achievements::countPlay(pd);
      achievements::checkAll({&pd});
      // An uncleared mission play still shows its outcome: "failed", and what to try.
      if (story_) missionOutcome();
    }

    attachButtons();
    // The channel is remembered so that replay() can stop the music and next() can fade it out.
    sfxChannel_ = g.playSFX("bgm_result");
    g.enableInput(1000);
    g.dimOut(500, 500);
  }

 private:
  // Draws everything that depends on the play data alone. Missing values fall back to empty text
  // or zero, so an incomplete record still gives a full screen.
  void buildOutcome(const PlayData& pd) {
    const Fonts& f = gameContext().fonts;
    engine::Node* s = screen_.get();
    imageAt(s, art("background.png"), 360, 640);

    const std::string track = pd.trackName.value_or("");
    const std::string jacket = resourceManager::jacketFileName(track);
    // With no track name or no jacket file in the documents directory, a stock picture takes the
    // cover's place at the same size.
    NodePtr cover = !track.empty() && resourceManager::isFileExists(jacket)
                        ? display::newImageRect(s, jacket, 212, 212, engine::Dir::Documents)
                        : display::newImageRect(s, "res/datas/COMMON/unknown.png", 212, 212);
    cover->x = 360, cover->y = 205;
    cover->name = "jacket";
    imageAt(s, art("jacket_frame.png"), 360, 205);
    showDifficulty(pd);

    auto title = resourceManager::getTrackNameText(
        track, {.parent = s, .font = f.notosans_bold, .fontSize = 34, .x = 360, .y = 360});
    title->name = "title";
    fitWidth(*title, 640);
    auto composer =
        textAt(s, pd.composerName.value_or(""), 360, 405, f.notosans_medium, 22, "composer");
    composer->fill = {0.78, 0.82, 0.95, 1};
    fitWidth(*composer, 600);

    // The panel's own units: (0, 0) is its top-left corner.
    panel_ = display::newGroup(s);
    panel_->x = 20, panel_->y = 450;
    imageAt(panel_.get(), art("panel.png"), 340, 280);

    static constexpr const char* labels[] = {"label_blue.png", "label_white.png",
                                             "label_yellow.png", "label_red.png"};
    static constexpr const char* names[] = {"blue", "white", "yellow", "red"};
    const PerGrade<int> judge = pd.judge.value_or(PerGrade<int>{});
    // Grades are used as 1 to 4: the label and name arrays are read at grade - 1, the judge counts
    // at the grade itself. The columns fall at 107.5, 262.5, 417.5 and 572.5, evenly about the
    // panel's middle at 340.
    for (int grade = BLUE; grade <= RED; ++grade) {
      const double x = 107.5 + (grade - 1) * 155.0;
      auto label = imageAt(panel_.get(), art(labels[grade - 1]), x, 62);
      label->xScale = label->yScale = 0.9;
      textAt(panel_.get(), std::to_string(judge[grade]), x, 122, f.josefin_bold, 38,
             names[grade - 1]);
    }

    imageAt(panel_.get(), art("label_score.png"), 195, 205);
    auto score = textAt(panel_.get(), std::to_string(pd.score.value_or(0)), 195, 258,
                        f.josefin_bold, 50, "score");
    fitWidth(*score, 280);
    imageAt(panel_.get(), art("label_rate.png"), 485, 205);
    textAt(panel_.get(), resultRecords::shownRate(pd) + "%", 485, 258, f.josefin_bold, 50, "rate");

    auto sep = display::newRect(panel_.get(), 340, 365, 600, 2);
    sep->fill = {0.45, 0.85, 1, 0.35};
    imageAt(panel_.get(), art("label_combo.png"), 340, 420);
    textAt(panel_.get(), std::to_string(pd.maxCombo.value_or(0)), 340, 485, f.josefin_bold, 60,
           "maxCombo");

    // Filled once the checks above have run, but kept below anything laid over the screen.
    buttons_ = display::newGroup(s);
  }

  // Under the score and the rate: the gain of a new best, or the best this play did not beat.
  void showImprovements(const PlayData& pd, bool kept) {
    const Fonts& f = gameContext().fonts;
    scoreDelta_ = textAt(panel_.get(), resultRecords::scoreImprovement(pd, kept), 195, 308,
                         f.josefin_semi, 26, "scoreImprovement");
    rateDelta_ = textAt(panel_.get(), resultRecords::rateImprovement(pd, kept), 485, 308,
                        f.josefin_semi, 26, "rateImprovement");
    // Score and rate are coloured separately, since a play can beat one best and not the other.
    scoreDelta_->fill = pd.isNewHighScore.value_or(false) ? kGain : kBest;
    rateDelta_->fill = pd.isNewHighRate.value_or(false) ? kGain : kBest;
  }

  // Beside the jacket: which chart of the track this was.
  void showDifficulty(const PlayData& pd) {
    static constexpr const char* kNames[] = {"EASY", "NORMAL", "HARD"};
    const int d = pd.lvCursor.value_or(0);
    // A difficulty outside 1 to 3 has no name or tint, so the level is left out with it.
    if (d < 1 || d > 3) return;
    const Fonts& f = gameContext().fonts;
    auto name = textAt(screen_.get(), kNames[d - 1], 570, 185, f.josefin_bold, 30, "difficulty");
    name->fill = musicPanel::diffTint(d);
    if (pd.level)
      textAt(screen_.get(), "LV " + *pd.level, 570, 228, f.josefin_semi, 24, "level")->fill =
          musicPanel::diffTint(d);
  }

  void missionOutcome() {
    const auto& outcome = storyLink::link().missionOutcome;
    // With no outcome handler linked, passed_ keeps the false that show() gave it, and next()
    // repeats the mission.
    if (!outcome) return;
    // Children from this index on are those the outcome adds. The outcome stands to the left of
    // the && below, so it runs for an uncleared play too.
    const size_t before = screen_->numChildren();
    // A play that did not reach its end never passes, whatever the outcome lays over it.
    passed_ = outcome(screen_) && gameContext().playData.isCleared.value_or(false);
    // Whatever the outcome laid over the screen and taps away also goes with Enter or Escape.
    for (size_t i = before; i < screen_->numChildren(); ++i) {
      NodePtr tappable = firstTappable(screen_->children[i]);
      if (!tappable) continue;
      auto dimLayer = ui::pushLayer(tappable);
      engine::NodeRef ref = tappable;
      auto tap = [ref] {
        // The node may have gone since the layer was pushed, so it is checked at each press. The
        // handler is copied before the call, because running it may remove the node that holds it.
        // The tap it receives is placed at (360, 640).
        if (auto n = ref.lock(); n && !n->dead && n->onTap) {
          auto handler = n->onTap;
          handler({.x = 360, .y = 640, .target = n.get()});
        }
      };
      dimLayer->add({.node = ref, .press = tap});
      dimLayer->onBack = tap;
      // Only the first tappable node gets a key layer.
      break;
    }
  }

  // Depth first, a parent before its children; a dead node is skipped with all that lies under it.
  static NodePtr firstTappable(const NodePtr& node) {
    if (!node || node->dead) return nullptr;
    if (node->onTap) return node;
    for (const auto& c : node->children)
      if (auto hit = firstTappable(c)) return hit;
    return nullptr;
  }

  // Builds the picture and its tap only. The key layer gets its own item in attachButtons(), so a
  // button can be left out of the keys.
  NodePtr button(const char* image, double x, std::function<void()> press, const char* name) {
    auto b = imageAt(buttons_.get(), art(image), x, gameContext().buttonPosY);
    b->name = name;
    b->onTap = [press](const engine::TapEvent&) {
      press();
      return true;
    };
    return b;
  }

  void attachButtons() {
    // The row used here must hold at least three positions: replay, share and next.
    const auto& xs = gameContext().buttonPosX[2];
    auto replayBtn = button(
        "button_replay.png", xs[0], [this] { replay(); }, "replay");
    auto shareBtn = button(
        "button_share.png", xs[1], [this] { share(); }, "share");
    auto nextBtn = button(
        "button_next.png", xs[2], [this] { next(); }, "next");
    timingWindow::attachSummary(screen_, *layer_, 1070);
    layer_->add({.node = replayBtn, .press = [this] { replay(); }});
    if (story_) {
      // Story plays are not shared: the button stays, dimmed and deaf.
      shareBtn->alpha = 0.4;
      // The tap is replaced by one that does nothing, and no layer item is added, so the keys
      // cannot reach the button either. share() refuses story plays as well.
      shareBtn->onTap = [](const engine::TapEvent&) { return true; };
    } else {
      layer_->add({.node = shareBtn, .press = [this] { share(); }});
    }
    // Next holds the focus from the start, and going back does the same as pressing it.
    const int nextItem = layer_->add({.node = nextBtn, .press = [this] { next(); }});
    layer_->setFocus(nextItem);
    layer_->onBack = [this] { next(); };
  }

  // Once the result music has ended its channel may carry another effect: leave that alone.
  bool resultSoundPlaying() const {
    // The channel number alone is not enough, since it is kept after the sound ends; the list of
    // loaded effects must still name the result music.
    return sfxChannel_ && gameContext().sfxLoadList.count("bgm_result") > 0;
  }

  static bool canAct() {
    const GameContext& g = gameContext();
    // A depth other than 1 means the buttons must not act, even with the gate open.
    return g.gateOpen() && g.sceneDepth == 1;
  }

  void replay() {
    if (!canAct()) return;
    GameContext& g = gameContext();
    // Shutting the gate makes canAct() refuse a second press while the scene changes. The play
    // data is left in place here, unlike in next().
    g.isInputEnable = false;
    g.fadeOutBGM();
    // The result music must not run on into the next play's count-in.
    if (resultSoundPlaying()) Engine::current().audio().stop(*sfxChannel_);
    g.nextScene("playScene", screen_);
  }

  void next() {
    if (!canAct()) return;
    GameContext& g = gameContext();
    g.isInputEnable = false;
    if (resultSoundPlaying()) Engine::current().audio().fadeOut(*sfxChannel_, 1000);
    if (!story_) {
      // Leaving for music select clears the finished play, so nothing of it carries over. The
      // story path below does not clear it.
      g.playData = PlayData{};
      g.nextScene("musicSelect", screen_);
      return;
    }
    const auto& startStory = storyLink::link().startStory;
    // After mission index 3, a pass starts entry 4 and a failure starts 3 again. Both the chapter
    // name and the index are needed; without them, or without a linked story, the way leads to
    // story mode.
    const Mission& m = g.mission;
    if (!startStory || !m.chapterName || !m.index) {
      engine::log("No story to go on with: back to story mode");
      g.nextScene("storyMode", screen_);
      return;
    }
    // Passed: the next entry; otherwise the same mission again.
    startStory(*m.chapterName, passed_ ? *m.index + 1 : *m.index, screen_,
               m.chapterDisplayName.value_or(""));
  }

  void share() {
    if (!canAct() || story_) return;
    GameContext& g = gameContext();
    const PlayData& pd = g.playData;
    // The language falls back to "kr", and the title to the plain track name when no display name
    // is set.
    const std::string message = resultRecords::shareMessage(
        g.curLan.value_or("kr"), pd.trackDisplayName.value_or(pd.trackName.value_or("")),
        pd.score.value_or(0), pd.rate.value_or("0"));
    const std::string picture = engine::files::pathFor(kShareFile, engine::Dir::Documents);
    auto& eng = Engine::current();
    const bool saved = eng.capture(*screen_, picture);
    // Picture and clipboard are both tried before either result is looked at, so a failed capture
    // still leaves the message copied if the clipboard works.
    const bool copied = eng.setClipboardText(message);
    if (!saved || !copied) {
      // When both fail, the log names the picture's path only.
      engine::log("Share failed: " + std::string(saved ? "clipboard" : picture));
      popup::newSlidePopup(tsvParser::getString("result_share_failed").value_or(""), "");
      return;
    }
    popup::newSlidePopup(
        tsvParser::getString("result_share_copied").value_or(""),
        tsvParser::getString("result_share_saved", std::nullopt, {{"<1>", tailOf(picture, 34)}})
            .value_or(picture));
  }

  // The groups are built anew by every show(); buttons_ is made in buildOutcome() and filled in
  // attachButtons().
  NodePtr screen_, panel_, buttons_, scoreDelta_, rateDelta_;
  ui::LayerPtr layer_;
  bool story_ = false;
  bool passed_ = false;
  std::optional<int> sfxChannel_;
  engine::TimerId dimTimer_ = 0;
};

}  // namespace

// The caller receives sole ownership and sees only the Scene interface; the class itself stays
// private to this file.
std::unique_ptr<engine::Scene> makeResultScene() {
  return std::make_unique<ResultScene>();
}

}  // namespace loom
