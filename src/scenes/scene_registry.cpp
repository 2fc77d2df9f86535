/*
 * Binds each scene name to the factory that makes the scene, then has the story install its links.
 * The names are the strings that scene changes use, as when the timing window goes to "playScene",
 * so renaming an entry means changing its callers too. Factories are handed over uncalled here.
 */
#include "scenes/scene_registry.h"

#include "play/play_scene.h"
#include "scenes/credit_scene.h"
#include "scenes/dev_check_scene.h"
#include "scenes/lan_select_scene.h"
#include "scenes/logo_scene.h"
#include "scenes/mode_select_scene.h"
#include "scenes/music_select.h"
#include "scenes/result.h"
#include "scenes/title_scene.h"
#include "story/story_manager.h"
#include "story/story_scenes.h"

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
  scenes.registerScene("dialogue", makeDialogueScene);
  scenes.registerScene("_kelso", makeKelsoScene);
  scenes.registerScene("storyMode", makeStoryModeScene);
  scenes.registerScene("mission", makeMissionScene);
  scenes.registerScene("story.tutorial.tutorial", makeTutorialScene);
  scenes.registerScene("story.tutorial.tutorial_2", makeTutorialClosingScene);
  // Installed along with the scenes, so a screen entered after registration finds the story's
  // operations instead of taking its free-play road.
  storyManager::installLinks();
}

}  // namespace loom
