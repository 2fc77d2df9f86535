// What the story brings to the screens outside it (the result screen's mission outcome and
// its road on), as operations the story installs at start-up; until it does they are empty
// and the screens take their free-play road.
#pragma once

#include <functional>
#include <string>

#include "engine/node.h"

namespace loom::storyLink {

// Tests the mission objectives of the play just finished, stores the newly met ones, lays the
// mission-clear cards over `resultView`; true when the mission passed in this play.
using MissionOutcome = std::function<bool(const engine::NodePtr& resultView)>;
// Plays the chapter's entry at `index` (a dialogue, a mission, or back to story mode).
using StartStory =
    std::function<void(const std::string& chapterName, int index, const engine::NodePtr& view,
                       const std::string& chapterDisplayName)>;

struct Link {
  MissionOutcome missionOutcome;
  StartStory startStory;
};

inline Link& link() {
  static Link l;
  return l;
}

}  // namespace loom::storyLink
