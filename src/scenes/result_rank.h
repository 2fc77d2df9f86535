// The result's world rank: a cleared free play that was played, not watched, is sent to the
// rankings with its replay; once the server has re-run it, its place is shown on the result.
#pragma once

#include <optional>
#include <string>

#include "engine/display.h"
#include "play/play_data.h"

namespace loom::resultRank {

// Whether this play goes to the rankings: a finished, cleared free play of a served chart,
// not watched, not local, not a story or event play.
bool shouldSubmit(const PlayData& pd);

// The kept replay bytes of this play: the last play when it is this play's track and
// difficulty; none otherwise.
std::optional<std::string> replayOf(const PlayData& pd);

// Sends the play (when it should go) and shows its rank, or the "sent when online" note, on
// `parent` once answered. Nothing is drawn when `parent` has gone by then.
void submitAndShow(const engine::NodePtr& parent, const PlayData& pd);

// The rank's caption and number at the result's top right ("#12").
void showRank(engine::Node* parent, long long rank);
void showQueued(engine::Node* parent);

}  // namespace loom::resultRank
