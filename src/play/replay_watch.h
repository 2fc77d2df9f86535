// Watching a kept replay: the launcher leaves the replay here and enters the real play scene in
// watch mode, which feeds the replay's frames and presses to the rules instead of the player's
// and stores nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "play/play_data.h"
#include "play/replay.h"

namespace loom {

// The mark a watched replay shows, in the play and on its result.
inline constexpr std::string_view REPLAY_WATCH = "REPLAY";

struct WatchRequest {
  replay::Replay replay;
  std::string backTo;  // the scene a skip (the pause menu's exit) goes back to
  PlayData backData;   // the play record that scene had
};

void setWatchRequest(std::optional<WatchRequest> request);
const std::optional<WatchRequest>& watchRequest();

// The request that plays a kept replay's chart again, in watch mode: the track, level and
// difficulty it was played on, the judge and gauge rows from the replay. A story play's
// replay is watched as a free play (its gauge still runs, as the replay says).
PlayData watchPlayRequest(const std::string& trackName, const std::string& trackDisplayName,
                          const std::string& composerName, const std::string& level, int lvCursor,
                          bool isLocal, const replay::Replay& replay);

}  // namespace loom
