// The mark of a play in watch mode (autoplay, a replay): one word and "NOT SAVED" on a framed
// strip, drawn by the play while it runs and by the result after it.
#pragma once

#include <string>

#include "engine/node.h"

namespace loom {

// A group centred at (x, y) in `parent`, named "watchMark".
engine::NodePtr newWatchMark(engine::Node* parent, const std::string& word, double x, double y);

}  // namespace loom
