/*
 * Picks the plays that belong in the world rankings, pairs each with its kept replay and draws the
 * answer on the result screen. submitAndShow drives the rest: shouldSubmit filters the play,
 * replayOf finds its bytes, and the callback draws through showRank or showQueued. The answer may
 * come after the screen has gone, so the callback holds only a weak reference to the parent.
 */
#include "scenes/result_rank.h"

#include "app/boot.h"
#include "app/game_context.h"
#include "app/popup_parts.h"
#include "app/text_rooms.h"
#include "content/text_table.h"
#include "engine/log.h"
#include "net/rankings.h"
#include "storage/replay_store.h"

namespace loom::resultRank {
namespace {

namespace display = engine::display;

// Left of the jacket, facing the difficulty on its right.
constexpr double kX = 130, kLabelY = 150, kRankY = 205;

std::string text(const char* key) {
  return tsvParser::getString(key).value_or("");
}

void placeIn(engine::Node* parent, const std::string& line, double y, const textRoom::Room& room,
             const char* name, engine::Color fill) {
  auto node = popup::parts::centredText(parent, line, kX, y, room);
  node->name = name;
  node->fill = fill;
  // Too wide a line shrinks equally in both axes: 300 wide in a room of 240 is drawn at 0.8.
  if (node->width > room.width) node->xScale = node->yScale = room.width / node->width;
}

}  // namespace

bool shouldSubmit(const PlayData& pd) {
  // An unset isFinished or isCleared counts as false and keeps the play back. The track and
  // lvCursor must be present, since submitAndShow dereferences both without a further check.
  return !isWatched(pd) && playKind(pd) == PlayKind::Free && !pd.isStory.value_or(false) &&
         !pd.isLocal.value_or(false) && pd.isFinished.value_or(false) &&
         pd.isCleared.value_or(false) && pd.trackName && pd.lvCursor;
}

std::optional<std::string> replayOf(const PlayData& pd) {
  auto last = lastReplay();
  if (!last || last->isStory || last->isLocal || last->trackName != pd.trackName.value_or("") ||
      last->lvCursor != pd.lvCursor.value_or(0))
    return std::nullopt;
  return last->bytes;
}

void showRank(engine::Node* parent, long long rank) {
  placeIn(parent, text("rank_result_label"), kLabelY, textRoom::kRankCaption, "rankLabel",
          {0.78, 0.82, 0.95, 1});
  placeIn(parent, "#" + std::to_string(rank), kRankY, textRoom::kRankNumber, "rank",
          {1, 0.86, 0.45, 1});
}

void showQueued(engine::Node* parent) {
  placeIn(parent, text("rank_result_queued"), kRankY, textRoom::kRankCaption, "rankQueued",
          {0.62, 0.66, 0.8, 1});
}

void submitAndShow(const engine::NodePtr& parent, const PlayData& pd) {
  if (!shouldSubmit(pd) || !hasStation()) return;
  const auto bytes = replayOf(pd);
  if (!bytes) {
    engine::log("Ranking: no replay kept for this play");
    return;
  }
  engine::NodeRef ref = parent;
  rankings().submit(*pd.trackName, *pd.lvCursor, *bytes, [ref](const RankSubmit& s) {
    auto node = ref.lock();
    // A removed node can still lock, so `dead` is tested too. Only the drawing depends on this;
    // the queue is flushed either way.
    const bool shown = node && !node->dead;
    if (s.verified) {
      if (shown && s.rank) showRank(node.get(), *s.rank);
      // The server answers: whatever waited for it goes now.
      if (hasStation() && rankings().queued() > 0) rankings().flushQueue();
    } else if (s.queued) {
      if (shown) showQueued(node.get());
    }
    // A refusal was logged by the client; there is nothing the player could do about it.
  });
}

}  // namespace loom::resultRank
