/*
 * Turns a track name and difficulty into a running play scene, through a chain of callbacks that a
 * shared status object follows. launchDevPlay fills playData, puts up the connection dim and
 * starts the fetch; the chart is downloaded only after the track's resources have loaded, then
 * test-parsed before the scene changes. Each step ends in leaveTo or failWith, which move the
 * status out of Fetching, and devPlayExitStatus later turns that status into a process result.
 */
#include "app/dev_play.h"

#include "app/game_context.h"
#include "content/resource_manager.h"
#include "content/track_catalog.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "play/bms_reader.h"
#include "play/play_data.h"

namespace loom {
namespace {

DevPlayStatus& status() {
  static DevPlayStatus s;
  return s;
}

void failWith(const std::string& line) {
  engine::log(line);
  status() = {DevPlayState::Failed, line};
  gameContext().removeConnectionDim();
  engine::Engine::current().quit();
}

}  // namespace

const DevPlayStatus& devPlayStatus() {
  return status();
}

// Fetching counts as a failure here: if the engine stops while a download is pending, no callback
// has changed the state.
int devPlayExitStatus(std::string& line) {
  switch (status().state) {
    case DevPlayState::Playing:
      line.clear();
      return 0;
    case DevPlayState::Failed:
      line = status().failure;
      return 1;
    case DevPlayState::Fetching:
      line = "the run ended before the track was fetched";
      return 1;
  }
  return 1;
}

// A true return means only that the fetch was started; how it ended is known through
// devPlayStatus.
bool launchDevPlay(const std::string& trackName, int diff) {
  const TrackRecord* record = trackData().find(trackName);
  status() = {};
  if (!record || diff < 1 || diff > 3) {
    // No dim is up yet at this point, so the status and the false return are the whole report.
    status() = {DevPlayState::Failed,
                "no such track or difficulty: " + trackName + " " + std::to_string(diff)};
    engine::log("No such track or difficulty: " + trackName + " " + std::to_string(diff));
    return false;
  }
  TrackInfo info;
  info.id = trackName;
  info.displayName = record->displayName;
  info.composer = record->composer;
  info.diff = record->diff;
  info.bpm = record->bpm;
  info.hash = record->hash;
  info.lock = record->lock;
  GameContext& g = gameContext();
  // Must be set before loadResource, whose callback reads isLocal and level from it.
  g.playData = freePlayRequest(info, diff);

  auto leaveTo = [](const std::string& scene) {
    status().state = DevPlayState::Playing;
    auto* current = engine::Engine::current().scenes().current();
    gameContext().nextScene(scene, current ? current->view : nullptr);
  };
  auto fail = [trackName] { failWith("could not fetch the track " + trackName + " for the play"); };
  // The play scene would only log an unreadable chart; a developer run says so and fails.
  auto playIfReadable = [=] {
    // Parsed only to learn whether it can be read; the result is dropped, and the clock passed in
    // stays at zero.
    const auto chart =
        bmsReader::parse(DOWNLOADED_CHART, bmsReader::IDENTITY_LANES, [] { return 0.0; });
    if (!chart) return failWith("the chart of " + trackName + " cannot be read");
    leaveTo("playScene");
  };
  g.createConnectionDim();
  resourceManager::loadResource(
      trackName,
      [=] {
        // An absent isLocal counts as not local. A local track skips both the chart download and
        // the parse check.
        if (gameContext().playData.isLocal.value_or(false)) return leaveTo("playScene");
        const std::string level = *gameContext().playData.level;
        resourceManager::downloadResource(
            resourceManager::trackFileUrl(trackName + "/" + level + ".bms"),
            std::string(DOWNLOADED_CHART), playIfReadable, fail, engine::Dir::Temporary);
      },
      fail);
  return true;
}

}  // namespace loom
