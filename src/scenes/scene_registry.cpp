#include "scenes/scene_registry.h"

#include "play/play_scene.h"
#include "scenes/dev_check_scene.h"
#include "story/story_manager.h"
#include "story/story_scenes.h"

namespace loom {

void registerGameScenes(engine::Scenes& scenes) {
  // One line per scene, grouped by subsystem.
  scenes.registerScene("devCheck", makeDevCheckScene);
  // Play.
  scenes.registerScene("playScene", makePlayScene);
  // Front end.
  // Story.
  scenes.registerScene("dialogue", makeDialogueScene);
  scenes.registerScene("_kelso", makeKelsoScene);
  storyManager::installLinks();
}

}  // namespace loom
