// `title`: waits for the start symbol, checks the client against the server's version and
// leads to the language choice, the tutorial or mode select; a newer server version or no
// answer ends in a popup whose button leaves the game.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/scenes.h"

namespace loom {

inline constexpr double kTitleStartX = 360;
inline constexpr double kTitleStartY = 600;
inline constexpr const char* kOfflineTitle = "SERVER OFFLINED";
inline constexpr const char* kOfflineBody =
    "We're sorry, the server is currently offlined.\nPlease visit @TenvraLoom.";

// The update popup's body: the localized detail, then "Current <c> /  Latest <v>".
std::string updatePopupBody(const std::string& detail, int clientVersion, std::int64_t latest);

// Leaves the game the clean way: the frame loop ends and start-up's objects close in order.
void exitApp();

std::unique_ptr<engine::Scene> makeTitleScene();

}  // namespace loom
