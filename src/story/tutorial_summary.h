// What the tutorial play came to, shown before the closing conversation: the four judgement
// counts, the longest combo, the accuracy and a remark that follows from them.
#pragma once

#include <functional>
#include <string>

#include "engine/node.h"
#include "play/play_data.h"

namespace loom::tutorialSummary {

// The system text key of the remark on this outcome.
std::string remarkKey(const PlayData& pd);

// Lays the summary into `parent` and opens the input gate for it; its button (a tap, or Return
// and Space) takes it away and then runs `onDone`, once.
engine::NodePtr show(engine::Node* parent, const PlayData& pd, std::function<void()> onDone);

}  // namespace loom::tutorialSummary
