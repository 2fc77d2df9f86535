// Music select's top three of the selected chart and the player's own place, asked of the
// rankings whenever the selection settles. Offline or refused, the strip stays empty: no error.
#pragma once

#include <optional>
#include <string>

#include "engine/display.h"
#include "engine/io/http.h"
#include "net/rankings.h"

namespace loom::rankStrip {

struct Strip {
  engine::NodePtr group;  // emptied and filled again on each answer
  std::optional<engine::RequestId> pending;
  std::string track;
  int difficulty = 0;
};

// A strip on `parent` centred at (x, y), empty until the first answer.
Strip make(engine::Node* parent, double x, double y);

// Asks for the board of `track` at `difficulty`; the question still open for another chart is
// dropped. The strip empties at once, so an old chart's names are never shown for a new one.
void select(Strip& strip, const std::string& track, int difficulty);

// Drops the open question and empties the strip (leaving the screen).
void stop(Strip& strip);

// Lays a board's rows into the strip (what an answer does).
void fill(Strip& strip, const RankBoard& board);

}  // namespace loom::rankStrip
