/*
 * Shows one chart's rankings as a page of rows that can be scrolled. render() builds the window
 * with a loading note and sends the question; answered() turns the board into rows, replaces the
 * note and draws the page. scroll() only moves the index of the first row and draws again, so the
 * rows themselves are fetched once per window. The callbacks hold the shared State weakly and do
 * nothing once it is gone.
 */
#include "scenes/rank_window.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "app/boot.h"
#include "app/game_context.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "net/rankings.h"
#include "scenes/window_parts.h"

namespace loom::rankWindow {
namespace {

using engine::NodePtr;
using engine::NodeRef;
namespace display = engine::display;
using namespace windowParts;

// Twenty rows of 41 starting at 240 end at 1060.
constexpr double kListTop = 240, kRowH = 41;
constexpr int kVisibleRows = 20;

struct Row {
  std::string place, name, score;
  bool me = false;
  bool gap = false;  // the break between the top and the rows around the player
};

// The top rows, then the player's own rows that the top does not already hold.
std::vector<Row> rowsOf(const RankBoard& b) {
  std::vector<Row> rows;
  long long last = 0;
  // A row is the player's if the entry says so or if its rank equals the board's own rank for the
  // player.
  const auto mine = [&b](const RankEntry& e) { return e.me || (b.myRank && e.rank == *b.myRank); };
  for (const auto& e : b.top) {
    rows.push_back({std::to_string(e.rank), e.name, std::to_string(e.score), mine(e)});
    // The highest rank in the top list; rows around the player up to this rank are already listed.
    last = std::max(last, e.rank);
  }
  bool gapDone = false;
  for (const auto& e : b.around) {
    if (e.rank <= last) continue;
    // With a top ending at 50, a first new row of 51 follows directly, while 120 gets the break
    // before it. gapDone is set either way, so only the first added row can bring a break.
    if (!gapDone && e.rank > last + 1) rows.push_back({"", "…", "", false, true});
    gapDone = true;
    rows.push_back({std::to_string(e.rank), e.name, std::to_string(e.score), mine(e)});
  }
  return rows;
}

// The nodes are held weakly and belong to the display tree; pending is set only while a question
// is open.
struct State {
  NodeRef view, list, note;
  BackLink back;
  std::optional<engine::RequestId> pending;
  std::vector<Row> rows;
  int first = 0;  // the top row shown
  bool closing = false;

  void draw() {
    auto l = list.lock();
    if (!l) return;
    // The page is rebuilt from nothing each time; the copy keeps the loop valid while removeSelf
    // changes the list.
    for (auto& c : std::vector<NodePtr>(l->children)) c->removeSelf();
    const Fonts& f = gameContext().fonts;
    const int end = std::min<int>(static_cast<int>(rows.size()), first + kVisibleRows);
    for (int i = first; i < end; ++i) {
      const Row& r = rows[static_cast<size_t>(i)];
      // The middle of the row: 260.5 for the first one on the page.
      const double y = kListTop + (i - first + 0.5) * kRowH;
      if (r.me) {
        auto band = display::newRect(l.get(), 360, y, 640, kRowH - 4);
        band->fill = {1, 0.86, 0.45, 0.18};
        band->name = "rankWindowMine";
      }
      const engine::Color c = r.me ? engine::Color{1, 0.86, 0.45, 1} : engine::Color{1, 1, 1, 1};
      auto place = text(l.get(), r.place, 90, y, f.josefin_bold, 24);
      auto name = text(l.get(), r.name, 0, y, textRoom::kRankStripRow);
      // The name is built centred and then anchored left at 140; shrinking it to 330 ends it at
      // 470, which leaves room for the score that is right-aligned at 650.
      name->anchorX = 0, name->x = 140;
      if (name->width > 330) name->xScale = name->yScale = 330 / name->width;
      auto score = text(l.get(), r.score, 0, y, f.josefin_bold, 24);
      score->anchorX = 1, score->x = 650;
      for (auto* n : {&place, &name, &score}) (*n)->fill = c;
      place->name = "rankWindowPlace", name->name = "rankWindowName";
      score->name = "rankWindowScore";
    }
  }

  void scroll(int by) {
    if (closing || !gameContext().gateOpen()) return;
    // The last page stays full: 50 rows allow a first row of at most 30, and a list of 20 or fewer
    // cannot scroll. At either end the call returns before the sound.
    const int most = std::max(0, static_cast<int>(rows.size()) - kVisibleRows);
    const int to = std::clamp(first + by, 0, most);
    if (to == first) return;
    first = to;
    gameContext().playSFX("click_setup");
    draw();
  }

  void answered(const std::optional<RankBoard>& board) {
    // The id is forgotten first, so close() does not cancel a question that has been answered.
    pending.reset();
    auto n = note.lock();
    if (!board) {
      if (n) display::setText(*n, systemText("rank_window_offline"));
      return;
    }
    rows = rowsOf(*board);
    if (n) display::setText(*n, rows.empty() ? systemText("rank_window_empty") : "");
    // Open where the player stands when their row lies below the first page.
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].me && static_cast<int>(i) >= kVisibleRows)
        first = std::clamp(static_cast<int>(i) - kVisibleRows / 2, 0,
                           std::max(0, static_cast<int>(rows.size()) - kVisibleRows));
    // If the player's row has index 30 of 50, first becomes 20 and the page shows indexes 20 to
    // 39, with that row near the middle.
    draw();
  }

  void close() {
    if (closing || !gameContext().gateOpen()) return;
    closing = true;
    gameContext().isInputEnable = false;
    // The open question is cancelled here, before the window fades.
    if (pending && hasStation()) rankings().cancel(*pending);
    pending.reset();
    // This window opens the input gate again itself, from the callback passed to the fade.
    if (auto v = view.lock()) fadeAway(v, 200, [] { gameContext().enableInput(300); });
    back();
  }
};

}  // namespace

OptionWindowPtr render(int /*sceneDepth*/, const std::string& track, const std::string& title,
                       int difficulty) {
  auto state = std::make_shared<State>();
  std::weak_ptr<State> weak = state;
  auto closeFn = [weak] {
    if (auto s = weak.lock()) s->close();
  };
  Window w = open("rankWindow", std::string(kOptionDir) + "background.png", 300, state, closeFn);
  state->view = w.view;
  state->back = w.back;
  w.layer->onAction = [weak](ui::Action a) {
    auto s = weak.lock();
    if (!s) return false;
    // The arrow keys move one row at a time, the buttons half a page; other actions are answered
    // with false.
    if (a == ui::Action::Up || a == ui::Action::Down) {
      s->scroll(a == ui::Action::Up ? -1 : 1);
      return true;
    }
    return false;
  };

  engine::Node* root = w.view.get();
  text(root, systemText("setting_rankings"), 360, 110, textRoom::kSpeedHead)->name =
      "rankWindowHead";
  static constexpr const char* kDiffNames[] = {"EASY", "NORMAL", "HARD"};
  // The difficulty counts from 1; a number outside 1 to 3 takes the nearest name instead of
  // reading past the array.
  auto sub = text(root, title + "  " + kDiffNames[std::clamp(difficulty, 1, 3) - 1], 360, 180,
                  textRoom::kSpeedNote);
  sub->name = "rankWindowChart";
  if (sub->width > 600) sub->xScale = sub->yScale = 600 / sub->width;
  auto list = display::newGroup(root);
  list->name = "rankWindowList";
  state->list = list;
  auto note = text(root, systemText("rank_window_loading"), 360, 640, textRoom::kSyncLabel);
  note->name = "rankWindowNote";
  state->note = note;

  button(w, root, std::string(kOptionDir) + "button_up.png", 600, gameContext().buttonPosY,
         "rankWindowUp", [weak] {
           if (auto s = weak.lock()) s->scroll(-kVisibleRows / 2);
         });
  button(w, root, std::string(kOptionDir) + "button_down.png", 440, gameContext().buttonPosY,
         "rankWindowDown", [weak] {
           if (auto s = weak.lock()) s->scroll(kVisibleRows / 2);
         });
  button(w, root, std::string(kOptionDir) + "button_close.png", 120, gameContext().buttonPosY,
         "close", closeFn);

  // Without a station no question is sent, and the window goes straight to the offline note
  // through the same path as a failed answer.
  if (hasStation())
    state->pending = rankings().board(track, difficulty, kTopCount, [weak](auto board) {
      if (auto s = weak.lock()) s->answered(board);
    });
  else
    state->answered(std::nullopt);
  return w.handle;
}

}  // namespace loom::rankWindow
