#include "app/dev_play.h"

#include "app/game_context.h"
#include "content/resource_manager.h"
#include "content/track_catalog.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace loom {

bool launchDevPlay(const std::string& trackName, int diff) {
  const TrackRecord* record = trackData().find(trackName);
  if (!record || diff < 1 || diff > 3) {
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
  g.playData = freePlayRequest(info, diff);

  auto leaveTo = [](const std::string& scene) {
    auto* current = engine::Engine::current().scenes().current();
    gameContext().nextScene(scene, current ? current->view : nullptr);
  };
  auto fail = [] {
    engine::log("Could not fetch the track for the play");
    gameContext().removeConnectionDim();
  };
  g.createConnectionDim();
  resourceManager::loadResource(
      trackName,
      [=] {
        if (gameContext().playData.isLocal.value_or(false)) return leaveTo("playScene");
        const std::string level = *gameContext().playData.level;
        resourceManager::downloadResource(
            resourceManager::trackFileUrl(trackName + "/" + level + ".bms"),
            std::string(DOWNLOADED_CHART), [=] { leaveTo("playScene"); }, fail,
            engine::Dir::Temporary);
      },
      fail);
  return true;
}

}  // namespace loom
