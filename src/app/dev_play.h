// `--play TRACK --diff N`: starts a free play the way music select does, for playtesting.
#pragma once

#include <string>

namespace loom {

// Fills playData from the catalogue, fetches the track's music and jacket (asking the player
// once, as music select does) and its chart, then changes to the play scene. False when the
// track or difficulty does not exist.
bool launchDevPlay(const std::string& trackName, int diff);

}  // namespace loom
