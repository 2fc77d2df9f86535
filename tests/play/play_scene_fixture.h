// A headless engine with the play scene and the scenes a play ends in, for the play's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/focus.h"
#include "app/game_context.h"
#include "play/play_scene.h"
#include "play/play_scene_impl.h"
#include "support/headless.h"

namespace playtest {

class Sink : public engine::Scene {};

// The first live node named `name` under `n`, depth first.
inline engine::NodePtr find(const engine::Node& n, const std::string& name) {
  for (const auto& c : n.children) {
    if (c->dead) continue;
    if (c->name == name) return c;
    if (auto f = find(*c, name)) return f;
  }
  return nullptr;
}

class PlaySceneFixture : public ::testing::Test {
 protected:
  loomtest::TempDir dir{"loom-play"};
  std::unique_ptr<loomtest::Headless> h;

  void SetUp() override {
    loom::resetGameContext();
    h = std::make_unique<loomtest::Headless>(3);
    for (const char* n : {"result", "musicSelect", "mission"})
      h->engine().scenes().registerScene(n, [] { return std::make_unique<Sink>(); });
    h->engine().scenes().registerScene("playScene", loom::makePlayScene);
    loom::gameContext().fonts.resolve();
    loom::gameContext().checkSettingFile();
    loom::ui::installFocus();  // the screens' key router, as start-up installs it
  }
  void TearDown() override {
    loom::setPlaySceneOverrides({});
    h.reset();
  }
  // Writes `chart` and asks for a free play of it on `judgeMode` with `o`'s music (or lack of it).
  void request(const std::string& chart, int judgeMode, loom::PlaySceneOverrides o) {
    const std::string path = dir.path() + "/c.bms";
    ASSERT_TRUE(engine::files::writeFile(path, chart));
    o.chartFile = path;
    loom::setPlaySceneOverrides(o);
    auto& pd = loom::gameContext().playData;
    pd = {};
    pd.trackName = "c";
    pd.trackDisplayName = "Chart";
    pd.composerName = "Test";
    pd.level = "01";
    pd.bpm = 150;
    pd.judgeMode = judgeMode;
    pd.gaugeMode = 1;
    pd.lvCursor = 1;
  }
  loom::PlayScene& scene() {
    return dynamic_cast<loom::PlayScene&>(*h->engine().scenes().find("playScene"));
  }
};

}  // namespace playtest
