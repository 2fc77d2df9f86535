// The shipped story on screen: the first line of every episode in each language, and the
// tutorial's overlay lines over the running tutorial play. Screenshots for review.
#include <filesystem>

#include "app/game_context.h"
#include "content/text_table.h"
#include "play/play_scene.h"
#include "story/story_fixture.h"
#include "story/story_scenes.h"
#include "story/tiko.h"

namespace {

namespace fs = std::filesystem;
using loom::gameContext;

bool storyShipped() {
  return fs::exists(fs::path(LOOM_TEST_RESOURCE_DIR) / "res/story/dialogue/varenne.json");
}

engine::NodePtr find(const engine::NodePtr& n, const std::string& name) {
  if (!n) return nullptr;
  for (const auto& c : n->children) {
    if (c->name == name && !c->dead) return c;
    if (auto f = find(c, name)) return f;
  }
  return nullptr;
}

std::string shotPath(const std::string& name) {
  const fs::path dir = fs::path(LOOM_TEST_BINARY_DIR) / "screenshots";
  fs::create_directories(dir);
  return (dir / (name + ".png")).string();
}

struct Episode {
  const char* script;
  const char* asset;
  const char* key;
  int ep;
};
const Episode kEpisodes[] = {
    {"varenne", "varenne", "varenne_ep1", 1},
    {"varenne", "varenne", "varenne_ep2", 2},
    {"varenne", "varenne", "varenne_ep3", 3},
    {"varenne", "varenne", "varenne_ep4", 4},
    {"varenne", "varenne", "varenne_ep5", 5},
    {"ostrel", "ostrel", "ostrel_ep1", 1},
    {"ostrel", "ostrel", "ostrel_ep2", 2},
    {"ostrel", "ostrel", "ostrel_ep3", 3},
    {"ostrel", "ostrel", "ostrel_ep4", 4},
    {"tutorial.tutorial", "tutorial", "tutorial_ep1", 1},
    {"tutorial.tutorial", "tutorial", "tutorial_ep1", 3},
};

class StoryContent : public storytest::StoryTest {};

TEST_F(StoryContent, EveryEpisodeOpensOnItsFirstLineInEachLanguage) {
  if (!storyShipped()) GTEST_SKIP() << "no built story";
  for (const char* lan : {"kr", "jp", "en"}) {
    gameContext().curLan = lan;
    for (const Episode& e : kEpisodes) {
      auto view = loom::tiko::render();
      view->startDialogue(e.script, e.ep, {});
      wait(3500);  // the dims settle and the line is revealed
      engine::NodePtr text;
      for (const auto& c : h->engine().stage().children)
        if (c->name == "tiko" && !c->dead) text = find(c, "dialogueText");
      ASSERT_TRUE(text) << e.script << " " << e.ep;
      // The tutorial numbers its texts on across its episodes: episode 1 has 63, episode 2 has
      // 25, so episode 3 opens on text 89.
      const int first = e.ep == 3 && std::string(e.asset) == "tutorial" ? 89 : 1;
      const auto expected = loom::tsvParser::getAssetString(
          e.asset, std::string(e.key) + "_" + std::to_string(first), lan);
      ASSERT_TRUE(expected) << e.key;
      EXPECT_EQ(text->text.text, *expected) << e.script << " " << e.ep << " " << lan;
      ASSERT_TRUE(h->engine().screenshot(
          shotPath(std::string("story_") + e.script + "_ep" + std::to_string(e.ep) + "_" + lan)));
      const auto children = h->engine().stage().children;  // removal changes the list
      for (const auto& c : children)
        if (c->name == "tiko") c->removeSelf();
      h->runFrames(2);
    }
  }
}

TEST_F(StoryContent, TheTutorialOverlaySpeaksOverTheRunningPlay) {
  if (!storyShipped()) GTEST_SKIP() << "no built story";
  sinks({"storyMode"});
  auto& s = h->engine().scenes();
  s.registerScene("story.tutorial.tutorial", loom::makeTutorialScene);
  s.registerScene("story.tutorial.tutorial_2", loom::makeTutorialClosingScene);
  s.registerScene("playScene", loom::makePlayScene);
  s.gotoScene("story.tutorial.tutorial");
  wait(500);
  tap(605, 930);  // skip the opening conversation
  for (int i = 0; i < 600 && current() != "playScene"; ++i) h->runFrames(10);
  ASSERT_EQ(current(), "playScene");
  // Lines 3 (the first notes), 10 (the stream lanes) and 16 (the gate opening); episode 2's
  // texts follow episode 1's 63, with silent steps at lines 7 and 13.
  for (int line : {3, 10, 16}) {
    const auto expected = loom::tsvParser::getAssetString(
        "tutorial", "tutorial_ep1_" + std::to_string(63 + line - (line > 7) - (line > 13)), "en");
    ASSERT_TRUE(expected);
    bool shown = false;
    for (int i = 0; i < 60 * 120 && !shown; ++i) {
      h->runFrames(1);
      for (const auto& c : h->engine().stage().children)  // the overlay lies in the play's screen
        if (auto view = find(c, "tiko"); view && !view->dead)
          if (auto t = find(view, "dialogueText"); t && t->text.text == *expected) shown = true;
    }
    ASSERT_TRUE(shown) << "overlay line " << line;
    ASSERT_TRUE(h->engine().screenshot(shotPath("story_tutorial_overlay_" + std::to_string(line))));
  }
}

}  // namespace
