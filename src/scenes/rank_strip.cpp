/*
 * Asks the rankings for a chart's leading rows and lays the answer out on a small plate. select()
 * drops the former question through stop(), which also empties the plate, and then sends the new
 * one; the answer reaches fill(). The pending id marks a question in flight and is reset by the
 * answer or by stop(). The callback keeps a plain pointer to the Strip, so the Strip must stay at
 * one address while a question is open.
 */
#include "scenes/rank_strip.h"

#include <algorithm>

#include "app/boot.h"
#include "app/game_context.h"
#include "app/popup_parts.h"
#include "app/text_rooms.h"
#include "content/text_table.h"

namespace loom::rankStrip {
namespace {

namespace display = engine::display;
using engine::NodePtr;

constexpr int kShown = 3;
constexpr double kPlateW = 600, kPlateH = 104, kRowH = 24;

// The text is built centred, shrunk if wider than its room (250 in a room of 200 gets scale 0.8),
// then anchored by its left edge at x.
NodePtr line(engine::Node* parent, const std::string& text, double x, double y,
             const textRoom::Room& room, engine::Color fill, const char* name) {
  auto n = popup::parts::centredText(parent, text, 0, y, room);
  if (n->width > room.width) n->xScale = n->yScale = room.width / n->width;
  n->anchorX = 0;
  n->x = x;
  n->fill = fill;
  n->name = name;
  return n;
}

void clear(Strip& strip) {
  if (!strip.group) return;
  // The loop walks a copy of the list, because removeSelf changes the children it would be
  // walking.
  for (auto& c : std::vector<NodePtr>(strip.group->children)) c->removeSelf();
  strip.group->isVisible = false;
}

}  // namespace

Strip make(engine::Node* parent, double x, double y) {
  Strip s;
  s.group = display::newGroup(parent);
  s.group->name = "rankStrip";
  s.group->x = x, s.group->y = y;
  s.group->isVisible = false;
  return s;
}

void fill(Strip& strip, const RankBoard& board) {
  clear(strip);
  // A board with no top rows is still drawn when it carries the player's rank.
  if (!strip.group || (board.top.empty() && !board.myRank)) return;
  engine::Node* g = strip.group.get();
  auto plate = display::newRect(g, 0, 0, kPlateW, kPlateH);
  plate->fill = {0.04, 0.06, 0.16, 0.78};
  plate->strokeWidth = 1;
  plate->stroke = {0.45, 0.85, 1, 0.45};
  // Coordinates run from the plate's centre, so this is -284 and -34.
  const double left = -kPlateW / 2 + 16, top = -kPlateH / 2 + 18;
  line(g, tsvParser::getString("rank_strip_head").value_or(""), left, top, textRoom::kRankStripHead,
       {0.45, 0.85, 1, 1}, "rankStripHead");
  const int rows = std::min<int>(kShown, static_cast<int>(board.top.size()));
  for (int i = 0; i < rows; ++i) {
    const RankEntry& e = board.top[static_cast<size_t>(i)];
    // The three rows land at -6, 18 and 42, inside the lower edge at 52.
    const double y = top + kRowH * (i + 1) + 4;
    const bool mine = e.me || (board.myRank && e.rank == *board.myRank);
    const engine::Color c = mine ? engine::Color{1, 0.86, 0.45, 1} : engine::Color{1, 1, 1, 1};
    line(g, std::to_string(e.rank) + ".", left, y, textRoom::kRankStripRow, c, "rankStripPlace");
    line(g, e.name, left + 40, y, textRoom::kRankStripRow, c, "rankStripName");
    line(g, std::to_string(e.score), left + 330, y, textRoom::kRankStripRow, c, "rankStripScore");
  }
  if (board.myRank) {
    line(g,
         tsvParser::getString("rank_strip_mine", std::nullopt,
                              {{"<1>", std::to_string(*board.myRank)}})
             .value_or(""),
         left + 380, top, textRoom::kRankStripMine, {1, 0.86, 0.45, 1}, "rankStripMine");
  }
  strip.group->isVisible = true;
}

void select(Strip& strip, const std::string& track, int difficulty) {
  // The same chart keeps its open question. Once answered, pending is empty and selecting that
  // chart asks again.
  if (strip.pending && strip.track == track && strip.difficulty == difficulty) return;
  stop(strip);
  strip.track = track;
  strip.difficulty = difficulty;
  if (!hasStation() || !strip.group) return;
  engine::NodeRef ref = strip.group;
  Strip* self = &strip;
  strip.pending = rankings().board(track, difficulty, kShown, [ref, self](auto board) {
    // The strip lives in the scene that cancels this on every way out; the node check guards
    // a screen that was built again meanwhile.
    auto node = ref.lock();
    if (!node || node->dead || self->group != node) return;
    self->pending.reset();
    if (board) fill(*self, *board);
  });
}

void stop(Strip& strip) {
  if (strip.pending && hasStation()) rankings().cancel(*strip.pending);
  strip.pending.reset();
  clear(strip);
}

}  // namespace loom::rankStrip
