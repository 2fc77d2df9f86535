// How notes travel down the screen, shared by the play field and the note speed preview so a
// preview at one setting moves exactly as the play will.
#pragma once

#include <algorithm>

namespace loom {

// Units per millisecond that notes travel at the note speed setting `noteSpeed`.
constexpr double noteUnitsPerMs(double noteSpeed) {
  return noteSpeed / 300.0;
}

// Screen y of a note due at `hitTime` when the clock reads `clock`, travelling down at
// `unitsPerMs` towards the line at `lineY`, where it stops.
constexpr double noteTravelY(double lineY, double hitTime, double clock, double unitsPerMs) {
  return std::min(lineY, lineY - (hitTime - clock) * unitsPerMs);
}

}  // namespace loom
