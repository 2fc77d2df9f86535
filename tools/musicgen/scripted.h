// Songs whose chart is written by hand (the tutorial, the sync test): the music adds a cue sound
// under every scripted note, so each one is heard where it is to be tapped.
#pragma once

#include <string>

#include "chart.h"
#include "song.h"

namespace musicgen {

struct Scripted {
  Song song;
  Chart chart;
};

Scripted loadScripted(const std::string& specPath);

}  // namespace musicgen
