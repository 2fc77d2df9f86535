// `musicSelect`: the list of every track, with its bests at the chosen difficulty, a preview of
// the selected track, the option menu and the way into a free play.
#pragma once

#include <memory>

#include "engine/scenes.h"

namespace loom {

std::unique_ptr<engine::Scene> makeMusicSelectScene();

// The audio channel of the preview.
inline constexpr int kPreviewChannel = 5;

}  // namespace loom
