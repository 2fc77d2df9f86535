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

// The group a running play keeps for what an event play lays over it (the tutorial's guide):
// above the field, under the pause menu, and removed with the play on every way out. Null when
// no play is set up.
engine::Node* playOverlayLayer();

}  // namespace loom
