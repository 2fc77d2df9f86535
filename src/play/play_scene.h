// `playScene`: where a chart is played. Entered with nextScene and a complete request in
// gameContext().playData.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/scenes.h"

namespace loom {

// Sources a tool or a test may put in place of the request's chart and music.
struct PlaySceneOverrides {
  std::optional<std::string> chartFile;   // read this chart file
  std::optional<std::string> musicFile;   // load this music (OGG or WAV)
  std::optional<double> musicDurationMs;  // play without music, ending after this duration
};
void setPlaySceneOverrides(PlaySceneOverrides overrides);

std::unique_ptr<engine::Scene> makePlayScene();

}  // namespace loom
