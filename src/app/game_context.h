// gameContext: the one shared object holding the game's global state and services for the
// life of the app. Scenes and services reach each other through it.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio/mixer.h"
#include "engine/node.h"
#include "engine/timers.h"
#include "play/play_data.h"
#include "story/mission.h"
#include "story/sender.h"

namespace loom {

// The game's fonts, by key; each is a path in the resource directory.
struct Fonts {
  std::string notosans_bold = "NotoSansCJKkr-Bold.otf";
  std::string notosans_black = "NotoSansCJKkr-Black.otf";
  std::string notosans_thin = "NotoSansCJKkr-Thin.otf";
  std::string notosans_medium = "NotoSansCJKkr-Medium.otf";
  std::string notosans_regular = "NotoSansCJKkr-Regular.otf";
  std::string hanSans = "BlackHanSans-Regular.ttf";
  std::string josefin_bold = "JosefinSans-Bold.ttf";
  std::string josefin_semi = "JosefinSans-SemiBold.ttf";
  std::string pheno_extraBold = "Pheno-ExtraBold.otf";
  std::string pheno_light = "Pheno-light.otf";
  std::string pheno_bold = "Pheno-bold.otf";

  // Resolves every file name to a full path in the resource directory.
  void resolve();
};

struct SfxOption {
  bool loop = false;
};

struct TestUser {
  std::string userFile;
  std::string userName;
};

struct GameContext {
  int clientVersion = 1014;
  Fonts fonts;
  std::optional<bool> isInputEnable;  // absent at start: the gate is closed
  bool isSimulator = false;
  std::optional<std::string> curLan;
  std::array<std::vector<double>, 4> buttonPosX{};
  double buttonPosY = 1180;
  std::optional<std::string> testUser;
  PlayData playData;  // the current play
  Mission mission;    // the current story mission (set by the story manager)

  // Scene flow and overlays.
  int sceneDepth = 1;
  engine::NodeRef loadingGrp;
  uint64_t sceneChangeCount = 0;  // nextScene calls that began a change
  engine::NodeRef globalMask;
  engine::NodeRef connectionDim;
  engine::NodeRef connectionDimText;  // the dim's text, which callers may change
  std::string curScene;
  bool isOptionWindowOpened = false;

  // Sound.
  engine::SoundHandle gameBGM;
  bool isBGMPlaying = false;
  std::map<std::string, bool> sfxLoadList;
  struct SfxLoop {
    int channel = 0;
    engine::SoundHandle sound;
  };
  std::map<std::string, SfxLoop> sfxLoops;  // looping effects while they sound, by id

  // Notifications.
  engine::NodeRef popups;
  std::array<int, 10> popupSlot{};
  int maxPopup = 10;

  // Story hand-over state (filled by the story screens).
  nlohmann::json storyProgressData;
  nlohmann::json testProgress;
  std::optional<Sender> sender;  // the next dialogue (set by the story manager)

  bool gateOpen() const { return isInputEnable.value_or(false); }

  // The input gate: opens after `delay` ms; does not close it nor cancel earlier calls.
  void enableInput(double delay);

  // Scene flow with the loading screen.
  void nextScene(const std::string& sceneName, const engine::NodePtr& vGroup);
  void renderGlobalMask();
  engine::NodePtr dimOut(double time, double delay);
  void createConnectionDim(std::optional<std::string> text = std::nullopt);
  void removeConnectionDim();
  // Changes the text of the connection dim, when one is shown.
  void setConnectionDimText(const std::string& text);

  // Menu music and sound effects.
  void playGameBGM();
  void fadeOutBGM();
  std::optional<int> playSFX(const std::string& id, SfxOption option = {});
  void disposeAllSFX();

  // Settings and marker files.
  std::optional<nlohmann::json> getSettingValue(std::string_view prop) const;
  std::optional<nlohmann::json> setSettingValue(std::string_view prop, const nlohmann::json& value);
  void checkSettingFile();
  bool createDocFile(std::string_view name);
  bool isDocExists(std::string_view name) const;

  // Plays the keyframe animation "res/anims/" + name + "/" once over everything.
  void playAnimInstance(const std::string& aniName, std::function<void()> onComplete);
};

// The one gameContext of the running game.
GameContext& gameContext();
// Starts over with a fresh gameContext (start-up and tests).
void resetGameContext();

// Full path of a file in the resource directory.
std::string resourcePath(const std::string& name);

}  // namespace loom
