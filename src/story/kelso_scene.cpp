// "_kelso": the development scene the simulator opens with the test user file present: the
// test script's first episode in Korean, and an empty screen after it.
#include "app/game_context.h"
#include "story/story_scenes.h"
#include "story/tiko.h"

namespace loom {
namespace {

class KelsoScene : public engine::Scene {
 public:
  void create() override { gameContext().curLan = "kr"; }
  void show(engine::Phase phase) override {
    if (phase != engine::Phase::Will) return;
    view_ = tiko::render();
    view_->startDialogue("varenne.story_2", 1);
    gameContext().enableInput(0);
  }

  tiko::ViewPtr view_;
};

}  // namespace

std::unique_ptr<engine::Scene> makeKelsoScene() {
  return std::make_unique<KelsoScene>();
}

}  // namespace loom
