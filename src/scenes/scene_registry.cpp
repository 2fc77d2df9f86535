#include "scenes/scene_registry.h"

#include "play/play_scene.h"
#include "scenes/credit_scene.h"
#include "scenes/dev_check_scene.h"
#include "scenes/music_select.h"
#include "scenes/lan_select_scene.h"
#include "scenes/logo_scene.h"
#include "scenes/mode_select_scene.h"
#include "scenes/result.h"
#include "scenes/title_scene.h"

namespace loom {

void registerGameScenes(engine::Scenes& scenes) {
  // One line per scene, grouped by subsystem.
  scenes.registerScene("devCheck", makeDevCheckScene);
  // Play.
  scenes.registerScene("playScene", makePlayScene);
  // Front end.
  scenes.registerScene("musicSelect", makeMusicSelectScene);
  scenes.registerScene("logo", makeLogoScene);
  scenes.registerScene("title", makeTitleScene);
  scenes.registerScene("lanSelect", makeLanSelectScene);
  scenes.registerScene("modeSelect", makeModeSelectScene);
  scenes.registerScene("credit", makeCreditScene);
  scenes.registerScene("result", makeResultScene);
  // Story.
}

}  // namespace loom
