// `logo`: the studio's logo and credits, the first screen after start-up; passes to the title.
#pragma once

#include <memory>

#include "engine/scenes.h"

namespace loom {

// How long the logo stands before the title is called (the background's growth).
inline constexpr double kLogoMs = 3000;

std::unique_ptr<engine::Scene> makeLogoScene();

}  // namespace loom
