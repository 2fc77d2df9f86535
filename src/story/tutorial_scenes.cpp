// The tutorial: "story.tutorial.tutorial" plays the opening conversation and sets up the
// scripted play, whose chart markers drive a forced-view conversation over the play screen;
// "story.tutorial.tutorial_2" marks the tutorial done, shows how the play went and plays the
// closing conversation.
#include "app/boot.h"
#include "app/game_context.h"
#include "content/shipped_assets.h"
#include "net/station.h"
#include "play/play_data.h"
#include "play/play_scene.h"
#include "story/story_scenes.h"
#include "story/tiko.h"
#include "story/tutorial.h"
#include "story/tutorial_summary.h"

namespace loom {
namespace {

constexpr const char* kScript = "tutorial.tutorial";

class TutorialScene : public engine::Scene {
 public:
  void show(engine::Phase phase) override {
    if (phase != engine::Phase::Will) return;
    GameContext& g = gameContext();
    g.fadeOutBGM();
    view_ = tiko::render();
    engine::NodeRef screen = view;
    view_->startDialogue(kScript, 1, [screen] {
      gameContext().playData = tutorial::playRequest();
      gameContext().nextScene("playScene", screen.lock());
    });
    resourceManager::decryptResourceFile("textAsset/" + std::string(TUTORIAL_EVENT),
                                         std::string(TUTORIAL_EVENT));
  }

  tiko::ViewPtr view_;
};

class TutorialClosingScene : public engine::Scene {
 public:
  void show(engine::Phase phase) override {
    if (phase != engine::Phase::Will) return;
    GameContext& g = gameContext();
    g.fadeOutBGM();
    g.createDocFile("tutorial");
    // The guide's last line in the play sends the player to see how it went: show that first.
    if (g.playData.isFinished.value_or(false) && g.playData.judge)
      tutorialSummary::show(view.get(), g.playData, [this] { startClosing(); });
    else
      startClosing();
  }

 private:
  void startClosing() {
    view_ = tiko::render();
    engine::NodeRef screen = view;
    view_->startDialogue(kScript, 3, [screen] {
      gameContext().nextScene("storyMode", screen.lock());
      if (hasStation()) station().sendLog("TUTORIAL : New user finished tutorial.");
    });
  }

  tiko::ViewPtr view_;
};

}  // namespace

namespace tutorial {

PlayData playRequest() {
  // The overlay lives as long as the play's actions hold it.
  auto overlay = std::make_shared<tiko::ViewPtr>();
  std::vector<PlayAction> actions;
  actions.push_back([overlay] {
    *overlay = tiko::render();
    // Laid in the play's own overlay group: under the pause menu, which must take the taps, and
    // removed with the play however it is left.
    if (engine::Node* layer = playOverlayLayer()) layer->insert((*overlay)->parts().root);
    (*overlay)->isForcedView = true;
    (*overlay)->startDialogue(kScript, 2);
  });
  for (int k = 2; k <= kEventActions; ++k)
    actions.push_back([overlay] {
      if (*overlay) (*overlay)->nextConversation();
    });
  return tutorialRequest(kTrackTitle, kComposer, std::move(actions), [overlay] {
    if (*overlay) (*overlay)->finishConversation();
  });
}

}  // namespace tutorial

std::unique_ptr<engine::Scene> makeTutorialScene() {
  return std::make_unique<TutorialScene>();
}
std::unique_ptr<engine::Scene> makeTutorialClosingScene() {
  return std::make_unique<TutorialClosingScene>();
}

}  // namespace loom
