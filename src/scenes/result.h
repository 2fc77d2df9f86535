// The result screen ("result"): the play's outcome, the best records of free plays, the
// achievement checks, a story play's mission outcome, and replay, next and share.
#pragma once

#include <memory>

#include "engine/scenes.h"

namespace loom {

std::unique_ptr<engine::Scene> makeResultScene();

}  // namespace loom
