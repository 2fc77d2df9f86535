// Turns a composed song into a chart of a given level: every note is taken from an event that
// sounds, so the player taps what they hear.
#pragma once

#include "chart.h"
#include "song.h"

namespace musicgen {

Chart makeChart(const Song& song, int level);

}  // namespace musicgen
