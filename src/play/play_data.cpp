/*
 * Builds the request record for the three ways a play can start (free, mission, tutorial) and
 * answers questions about such a record. Each builder starts from an empty PlayData and sets just
 * the fields its kind needs, so playKind and isCompleteRequest can work from which fields are
 * present. resetOutcome then prepares the outcome half of the same record before a play runs.
 */
#include "play/play_data.h"

#include <charconv>
#include <utility>

namespace loom {

std::string displayTitle(const TrackInfo& track) {
  return track.displayName ? *track.displayName : track.id;
}

PlayData freePlayRequest(const TrackInfo& track, int lvCursor) {
  PlayData d;
  d.trackName = track.id;
  d.trackDisplayName = displayTitle(track);
  d.hash = track.hash;
  d.composerName = track.composer;
  d.bpm = track.bpm;
  // The cursor counts from 1 and the array from 0, so 3 reads diff[2]; at() throws
  // std::out_of_range for 0 or 4.
  d.level = track.diff.at(lvCursor - 1);
  d.judgeMode = lvCursor;
  d.diffIndex = lvCursor;
  d.gaugeMode = 1;
  d.lvCursor = lvCursor;
  d.isLocal = track.lock && *track.lock == "local";
  return d;
}

PlayData missionRequest(const TrackInfo& track, const MissionInfo& mission) {
  PlayData d;
  d.isStory = true;
  d.trackName = track.id;
  d.trackDisplayName = displayTitle(track);
  d.composerName = track.composer;
  d.bpm = track.bpm;
  d.level = track.diff.at(mission.diff - 1);
  d.lvCursor = mission.diff;
  d.judgeMode = mission.judge;
  d.hash = track.hash;
  d.gaugeMode = mission.gauge;
  d.clearCondition = mission.clearCondition;
  return d;
}

PlayData tutorialRequest(std::string trackTitle, std::string composer,
                         std::vector<PlayAction> actions, PlayAction onCompleteBehavior) {
  PlayData d;
  d.trackName = std::move(trackTitle);
  d.composerName = std::move(composer);
  d.isEvent = std::string(TUTORIAL_EVENT);
  d.bpm = 108;
  d.level = "00";
  d.judgeMode = 1;
  d.diffIndex = 1;
  d.gaugeMode = 1;
  d.lvCursor = 1;
  d.onComplete = std::string(TUTORIAL_NEXT_SCENE);
  d.onCompleteBehavior = std::move(onCompleteBehavior);
  d.event = std::move(actions);
  return d;
}

std::string chartDownloadPath(std::string_view trackName, std::string_view level) {
  std::string path = "/DataDownload/TrackData/";
  path += trackName;
  path += '/';
  path += level;
  path += ".bms";
  return path;
}

bool isCompleteRequest(const PlayData& d) {
  return d.trackName && d.level && d.bpm && d.lvCursor && d.judgeMode &&
         isJudgeMode(*d.judgeMode) && d.gaugeMode && isGaugeMode(*d.gaugeMode);
}

void resetOutcome(PlayData& d) {
  d.judge = PerGrade<int>{};
  d.rate = "0";
  d.score = 0;
  // An absent or invalid gauge mode leaves gaugeValue as it was; the check also keeps the table
  // index in range.
  if (d.gaugeMode && isGaugeMode(*d.gaugeMode)) d.gaugeValue = gaugeBalance[*d.gaugeMode].value;
}

bool isWatched(const PlayData& d) {
  return d.watchMode.has_value();
}

PlayKind playKind(const PlayData& d) {
  // Presence alone decides, even with an empty string, and wins over isStory when both are set.
  if (d.isEvent) return PlayKind::Event;
  if (d.isStory.value_or(false)) return PlayKind::Mission;
  return PlayKind::Free;
}

std::optional<int> levelNumber(const PlayData& d) {
  if (!d.level || d.level->empty()) return std::nullopt;
  int value = 0;
  const char* first = d.level->data();
  const char* last = first + d.level->size();
  auto [end, ec] = std::from_chars(first, last, value);
  // "12a" parses as 12 but stops before the end, so it is refused rather than cut short.
  if (ec != std::errc{} || end != last) return std::nullopt;
  return value;
}

}  // namespace loom
