// "dialogue": one episode of a chapter's dialogue script, handed over in `sender`. The view
// handles taps, skip and the gate; the scene has nothing else on screen.
#include "app/game_context.h"
#include "story/story_scenes.h"
#include "story/tiko.h"

namespace loom {
namespace {

class DialogueScene : public engine::Scene {
 public:
  void show(engine::Phase phase) override {
    if (phase != engine::Phase::Will) return;
    GameContext& g = gameContext();
    g.fadeOutBGM();
    view_ = tiko::render();
    const Sender sender = g.sender.value_or(Sender{});
    std::function<void()> done;
    if (sender.onCompleteBehavior) done = *sender.onCompleteBehavior;
    view_->startDialogue(sender.chapter.value_or(""), sender.ep.value_or(0), done);
  }

  tiko::ViewPtr view_;
};

}  // namespace

std::unique_ptr<engine::Scene> makeDialogueScene() {
  return std::make_unique<DialogueScene>();
}

}  // namespace loom
