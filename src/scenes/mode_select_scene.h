// `modeSelect`: the hub. One large card per mode in a row the player swipes through (one card
// per 100 units of travel), an indicator under it, and each card's confirm button opens its
// mode. The first visit shows the screen's tutorial, then fetches the first track's files.
#pragma once

#include <array>
#include <memory>

#include "engine/scenes.h"

namespace loom {

struct ModeCard {
  const char* name;
  const char* scene;
};
inline constexpr std::array<ModeCard, 3> kModeCards{{
    {"freeTraveling", "musicSelect"},
    {"storyMode", "storyMode"},
    {"guide", "credit"},
}};
inline constexpr double kCardSpacing = 570;
inline constexpr double kCardY = 600;
// Card-local y of the confirm button.
inline constexpr double kConfirmDy = 318;
inline constexpr double kIndicatorY = 1080;
inline constexpr double kIndicatorSpacing = 162;
inline constexpr double kSwipeStep = 100;
inline constexpr const char* kFirstStartTrack = "startingpoint";
inline constexpr const char* kFirstStartText = "Checking First-Start Resources";

std::unique_ptr<engine::Scene> makeModeSelectScene();

}  // namespace loom
