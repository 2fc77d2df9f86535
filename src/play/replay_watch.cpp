/*
 * Holds the replay waiting to be watched in one process-wide slot, and builds the play data that
 * starts its chart in watch mode.
 */
#include "play/replay_watch.h"

namespace loom {
namespace {

std::optional<WatchRequest>& stored() {
  static std::optional<WatchRequest> r;
  return r;
}

}  // namespace

// Replaces any earlier request; nullopt clears it. References from watchRequest() see the change,
// so don't keep pointers into the old replay.
void setWatchRequest(std::optional<WatchRequest> request) {
  stored() = std::move(request);
}

const std::optional<WatchRequest>& watchRequest() {
  return stored();
}

PlayData watchPlayRequest(const std::string& trackName, const std::string& trackDisplayName,
                          const std::string& composerName, const std::string& level, int lvCursor,
                          bool isLocal, const replay::Replay& replay) {
  PlayData d;
  d.trackName = trackName;
  d.trackDisplayName = trackDisplayName;
  d.composerName = composerName;
  d.level = level;
  d.lvCursor = lvCursor;
  d.diffIndex = lvCursor;
  d.judgeMode = replay.judgeMode;
  d.gaugeMode = replay.gaugeMode;
  // The tick is a quarter of a beat, so 125 ms gives 15000 / 125 = 120 bpm.
  d.bpm = 60.0 * 1000.0 / 4.0 / replay.longNoteTick;
  d.isLocal = isLocal;
  d.watchMode = std::string(REPLAY_WATCH);
  return d;
}

}  // namespace loom
