// `storyManager`: walks a chapter list one entry at a time (a dialogue opens the dialogue scene,
// a mission the mission screen, the end of the list story mode) and keeps the story progress.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/node.h"

namespace loom::storyManager {

// Opens entry `tableIndex` of chapter `chapterName`; `sentVGroup` is removed under the loading
// screen.
void startStory(const std::string& chapterName, int tableIndex, const engine::NodePtr& sentVGroup,
                const std::string& chapterDisplayName);

// One flag per character of a stored progress value ("1" true, anything else false); a number
// is written in decimal first; no value counts as "000".
std::vector<bool> getMissionClearStatus(const std::optional<nlohmann::json>& status);

// The stored progress value of a chapter's entry in the progress copy, or nullopt.
std::optional<nlohmann::json> progressValue(const std::string& chapterName, int index);

// The stored form of the progress ("StoryProgress" of the local user data), or an empty object.
nlohmann::json loadStoredProgress();

// Installs the story's operations for the screens outside it (storyLink).
void installLinks();

}  // namespace loom::storyManager
