// The small burst that answers every touch outside the play scene. It listens on an invisible
// full-screen rectangle at the very bottom of the stage, so it only hears touches that nothing
// above it took.
#pragma once

#include <set>
#include <string>

#include "engine/node.h"

namespace loom {

inline constexpr const char* kTouchEffectSheet = "res/graphics/common/TouchEffect.png";

// Scenes where no burst is shown.
const std::set<std::string>& touchEffectExcludedScenes();

// Installs the listening rectangle once; later calls give the same one.
engine::NodePtr installTouchEffect();

// One burst at a screen point (what a touch that begins on the rectangle makes).
engine::NodePtr spawnTouchEffect(double x, double y);

}  // namespace loom
