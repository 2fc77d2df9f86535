// The record that carries one play from its launcher through the play scene to the result.
// Every field is optional: a field that was never set is absent.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "play/balance.h"

namespace loom {

using PlayAction = std::function<void()>;
using ConditionList = std::vector<std::string>;

struct PlayData {
  // Request, written by the launcher.
  std::optional<std::string> trackName;
  std::optional<std::string> trackDisplayName;
  std::optional<std::string> composerName;
  std::optional<std::string> hash;
  std::optional<double> bpm;
  std::optional<std::string> level;
  std::optional<int> lvCursor;
  std::optional<int> diffIndex;
  std::optional<int> judgeMode;
  std::optional<int> gaugeMode;
  std::optional<bool> isLocal;
  std::optional<bool> isStory;
  std::optional<std::array<ConditionList, 3>> clearCondition;  // easy, normal, hard
  std::optional<std::string> isEvent;
  std::optional<std::vector<PlayAction>> event;  // action k runs at the k-th event marker
  std::optional<std::string> onComplete;
  std::optional<PlayAction> onCompleteBehavior;
  // Watch mode: the play is watched, not played (autoplay, a replay). Set, it is the word the
  // play and the result show as the mark; such a play stores no best, counter, achievement or
  // mission outcome. A launcher may ask for it; the play scene sets AUTOPLAY_WATCH itself.
  std::optional<std::string> watchMode;

  // Outcome, written by the play scene.
  std::optional<PerGrade<int>> judge;  // counts indexed BLUE..RED (index 0 unused)
  std::optional<std::string> rate;
  std::optional<int> score;
  std::optional<int> maxCombo;
  std::optional<double> gauge;
  std::optional<int> gaugeValue;
  std::optional<bool> isFinished;
  std::optional<bool> isCleared;

  // Marks added by the result screen.
  std::optional<int> deltaScore;
  std::optional<bool> isNewHighScore;
  std::optional<double> deltaRate;
  std::optional<bool> isNewHighRate;
};

// The catalogue fields a launcher copies into a request.
struct TrackInfo {
  std::string id;
  std::optional<std::string> displayName;
  std::string composer;
  std::array<std::string, 3> diff;  // levels of difficulty 1, 2, 3
  double bpm = 0;
  std::string hash;
  std::optional<std::string> lock;
};

// The mission fields a story launcher copies into a request.
struct MissionInfo {
  int diff = 1;   // difficulty 1..3
  int judge = 1;  // judge mode
  int gauge = 1;  // gauge mode
  std::array<ConditionList, 3> clearCondition;
};

inline constexpr std::string_view TUTORIAL_EVENT = "tutorialGame";
inline constexpr std::string_view AUTOPLAY_WATCH = "AUTOPLAY";
inline constexpr std::string_view TUTORIAL_NEXT_SCENE = "story.tutorial.tutorial_2";
inline constexpr std::string_view DOWNLOADED_CHART = "P";  // in the temporary directory

// Shown title: the display name, or the id when the catalogue has none.
std::string displayTitle(const TrackInfo& track);

// Request of a free play from music select; `lvCursor` is the chosen difficulty 1..3.
PlayData freePlayRequest(const TrackInfo& track, int lvCursor);
// Request of a story mission play.
PlayData missionRequest(const TrackInfo& track, const MissionInfo& mission);
// Request of the tutorial's event play with its 30 actions and closing behaviour.
PlayData tutorialRequest(std::string trackTitle, std::string composer,
                         std::vector<PlayAction> actions, PlayAction onCompleteBehavior);

// Path of a track's chart on the resource server, e.g. "/DataDownload/TrackData/x/04.bms".
std::string chartDownloadPath(std::string_view trackName, std::string_view level);

// Whether a request has everything the play scene needs.
bool isCompleteRequest(const PlayData& data);

// Resets the outcome for a new play (set-up and every replay): judge 0,0,0,0, rate "0",
// score 0, gaugeValue from the gauge row. Other outcome fields are left as they were.
void resetOutcome(PlayData& data);

// Whether the play is in watch mode (it stores nothing).
bool isWatched(const PlayData& data);

// Kind of play as the play scene tells them apart.
enum class PlayKind { Free, Mission, Event };
PlayKind playKind(const PlayData& data);

// `level` as a number ("09" is 9); none when it is absent or not a number.
std::optional<int> levelNumber(const PlayData& data);

}  // namespace loom
