// The texts a player can see on the screen, for whole-process tests (`--dump-texts FILE`):
// one "X Y text" line per shown text node, in drawing order, at its centre in screen units.
#pragma once

#include <string>

#include "engine/node.h"

namespace loom {

std::string visibleTexts(const engine::Node& root);

}  // namespace loom
