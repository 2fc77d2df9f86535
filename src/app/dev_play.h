// `--play TRACK --diff N`: starts a free play the way music select does, for playtesting.
#pragma once

#include <string>

namespace loom {

// Fills playData from the catalogue, fetches the track's music and jacket (asking the player
// once, as music select does) and its chart, then changes to the play scene. False when the
// track or difficulty does not exist.
bool launchDevPlay(const std::string& trackName, int diff);

enum class DevPlayState { Fetching, Playing, Failed };

struct DevPlayStatus {
  DevPlayState state = DevPlayState::Fetching;
  std::string failure;  // one line, for Failed
};

// How the last launchDevPlay went. A failure also asks the engine to quit, so a developer run
// ends at once instead of idling.
const DevPlayStatus& devPlayStatus();

// The exit status of a developer run after the engine has stopped, with the line to print
// (empty when it went well): a failure, or a run that ended before the play began.
int devPlayExitStatus(std::string& line);

}  // namespace loom
