// The replays the game keeps: the best free play per track and difficulty, and the last play
// until the next one. Each is one enciphered table in the documents directory.
#pragma once

#include <optional>
#include <string>

#include "play/play_data.h"
#include "play/replay.h"

namespace loom {

// A kept replay and the request that plays its chart again.
struct KeptReplay {
  replay::Replay replay;
  std::string bytes;  // as encoded
  std::string trackName, trackDisplayName, composerName, level;
  int lvCursor = 1;
  bool isLocal = false;
  bool isStory = false;
};

// Called by the play scene when a play ends: keeps it as the last play, and as the best of its
// track and difficulty when it is a cleared free play that scores above the kept one. Plays
// autoplay had a hand in are not kept.
void keepReplay(const replay::Replay& replay, const PlayData& request);

std::optional<KeptReplay> lastReplay();
std::optional<KeptReplay> bestReplay(const std::string& trackName, int lvCursor);

// File names of the two kinds of table.
std::string lastReplayFile();
std::string bestReplayFile(const std::string& trackName, int lvCursor);

}  // namespace loom
