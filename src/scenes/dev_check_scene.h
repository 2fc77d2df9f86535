// A development check of the display layer: CJK text, scaled/rotated/faded images, add and
// screen blending, a clipped container, a sprite animation and tweens.
#pragma once

#include <memory>

#include "engine/scenes.h"

namespace loom {

std::unique_ptr<engine::Scene> makeDevCheckScene();

}  // namespace loom
