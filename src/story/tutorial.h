// The tutorial play's request: the tutorial track, its event chart and the 30 actions that open
// the guide's overlay on the first chart marker and show one more line on each later one.
#pragma once

#include "play/play_data.h"

namespace loom::tutorial {

inline constexpr int kEventActions = 30;
inline constexpr const char* kTrackTitle = "First Light Tutorial";
inline constexpr const char* kComposer = "Tenvra Loom Sound";

PlayData playRequest();

}  // namespace loom::tutorial
