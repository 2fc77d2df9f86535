#include "scenes/scene_registry.h"

#include "play/play_scene.h"
#include "scenes/dev_check_scene.h"
#include "scenes/result.h"

namespace loom {

void registerGameScenes(engine::Scenes& scenes) {
  // One line per scene, grouped by subsystem.
  scenes.registerScene("devCheck", makeDevCheckScene);
  // Play.
  scenes.registerScene("playScene", makePlayScene);
  // Front end.
  scenes.registerScene("result", makeResultScene);
  // Story.
}

}  // namespace loom
