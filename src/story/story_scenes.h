// The story's scenes, for the scene registry.
#pragma once

#include <memory>

#include "engine/scenes.h"

namespace loom {

std::unique_ptr<engine::Scene> makeDialogueScene();         // "dialogue"
std::unique_ptr<engine::Scene> makeKelsoScene();            // "_kelso"
std::unique_ptr<engine::Scene> makeStoryModeScene();        // "storyMode"
std::unique_ptr<engine::Scene> makeMissionScene();          // "mission"
std::unique_ptr<engine::Scene> makeTutorialScene();         // "story.tutorial.tutorial"
std::unique_ptr<engine::Scene> makeTutorialClosingScene();  // "story.tutorial.tutorial_2"

}  // namespace loom
