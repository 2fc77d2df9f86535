// The server's judge of a submitted replay: it re-runs it with the game's own play core against
// the chart this server serves for the track and difficulty, and keeps only what it computed.
#pragma once

#include <string>

#include "rank_service.h"

namespace rank {

struct VerifierLimits {
  // A lane is one thumb or one key: it cannot be pressed again sooner than this.
  long long minPressGapUs = 30'000;
  // Nor more often than this within any one second.
  int maxPressesPerLanePerSecond = 16;
};

// The chart file of the difficulty-th (1..3) of a track's charts, by ascending level, under
// root/DataDownload/TrackData/track/; "" when there is no such chart.
std::string chartPathFor(const std::string& root, const std::string& track, int difficulty);

Verifier replayVerifier(std::string root, VerifierLimits limits = {});

}  // namespace rank
