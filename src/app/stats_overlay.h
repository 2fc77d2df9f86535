// The frame statistics on screen, over everything, while `--stats` runs and "showFPS" is on.
#pragma once

namespace loom {

void installStatsOverlay();

}  // namespace loom
