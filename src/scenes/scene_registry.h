// Every scene of the game under its scene name, in one list.
#pragma once

#include "engine/scenes.h"

namespace loom {

// Registers each of the game's scenes with the scene manager.
void registerGameScenes(engine::Scenes& scenes);

}  // namespace loom
