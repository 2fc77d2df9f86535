// The rankings window of one chart, opened from music select's option menu: the top 50 and the
// rows around the player, scrolled by the arrow keys or the up and down buttons.
#pragma once

#include <string>

#include "scenes/option_window.h"

namespace loom::rankWindow {

inline constexpr int kTopCount = 50;

// Builds the window, asks for the board and fills it when answered; closing it drops the
// question still open.
OptionWindowPtr render(int sceneDepth, const std::string& track, const std::string& title,
                       int difficulty);

}  // namespace loom::rankWindow
