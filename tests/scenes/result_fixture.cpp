/*
 * Boots the game headless with the real result scene among blank ones, so tests can drive the
 * result screen and read it back. A play record goes into the global game context, the scene is
 * entered, and the clock runs until input is accepted; taps and keys then go through the backend,
 * while texts and notifications are read from the node tree. The context and the story link
 * outlive a single fixture, so construction resets both.
 */
#include "scenes/result_fixture.h"

#include <gtest/gtest.h>

#include "app/boot.h"
#include "app/focus.h"
#include "engine/engine.h"
#include "scenes/result.h"
#include "scenes/story_link.h"
#include "storage/local_data.h"

namespace resulttest {
namespace {

class Blank : public engine::Scene {};

engine::NodePtr findNamed(const engine::NodePtr& n, const std::string& name) {
  if (!n || n->dead) return nullptr;
  if (n->name == name) return n;
  // Children are searched from last to first, so the latest of several siblings with the same name
  // is found.
  for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
    if (auto hit = findNamed(*it, name)) return hit;
  return nullptr;
}

}  // namespace

ResultFixture::ResultFixture() {
  loom::resetGameContext();
  loom::storyLink::link() = {};
  h_ = std::make_unique<loomtest::Headless>(7);
  auto& scenes = h_->engine().scenes();
  for (const char* n : {"logo", "modeSelect", "musicSelect", "playScene", "storyMode"})
    scenes.registerScene(n, [] { return std::make_unique<Blank>(); });
  scenes.registerScene("result", loom::makeResultScene);
  loom::startUp();
  loom::gameContext().curLan = "en";
}

ResultFixture::~ResultFixture() {
  // Story tests install callbacks that capture the test object, so they must not outlive it.
  loom::storyLink::link() = {};
  h_.reset();
}

loom::PlayData ResultFixture::freePlay(int score, const std::string& rate) {
  loom::PlayData pd;
  pd.trackName = "startingpoint";
  pd.trackDisplayName = "Starting Point";
  pd.composerName = "Tenvra Sound";
  pd.level = "05";
  // Must match the difficulty 2 that storedScore and storedRate read.
  pd.lvCursor = 2;
  pd.diffIndex = 2;
  pd.judgeMode = 2;
  pd.gaugeMode = 1;
  pd.judge = loom::PerGrade<int>{0, 512, 40, 6, 2};
  pd.score = score;
  pd.rate = rate;
  pd.maxCombo = 388;
  pd.gauge = 100;
  pd.gaugeValue = 0;
  pd.isFinished = true;
  pd.isCleared = true;
  return pd;
}

void ResultFixture::enter(const loom::PlayData& pd) {
  // Replaces the whole record, so marks from an earlier result do not carry over.
  loom::gameContext().playData = pd;
  enterAgain();
}

void ResultFixture::enterAgain() {
  // A failed ASSERT leaves only this function; the calling test goes on.
  ASSERT_TRUE(h_->engine().scenes().gotoScene("result"));
  h_->runUntil(h_->now() + 1100);
  ASSERT_TRUE(loom::gameContext().gateOpen());
}

engine::NodePtr ResultFixture::node(const std::string& nodeName) const {
  auto* scene = h_->engine().scenes().find("result");
  return scene ? findNamed(scene->view, nodeName) : nullptr;
}

std::string ResultFixture::text(const std::string& nodeName) const {
  auto n = node(nodeName);
  // A missing node and an empty text look the same here.
  return n ? n->text.text : "";
}

void ResultFixture::tap(const std::string& buttonName) {
  auto n = node(buttonName);
  ASSERT_TRUE(n) << buttonName;
  const engine::Point p = n->contentToWorld({0, 0});
  h_->backend().tap(h_->now() + 1, p.x, p.y);
  h_->runFrames(3);
}

void ResultFixture::press(const std::string& keyName) {
  h_->backend().pressKey(h_->now() + 1, keyName);
  h_->runFrames(3);
}

std::optional<nlohmann::json> ResultFixture::storedScore() const {
  return loom::localData::getLocalData(
      loom::localData::slot({"PlayData", "startingpoint", 2, "score"}, true));
}

std::optional<nlohmann::json> ResultFixture::storedRate() const {
  return loom::localData::getLocalData(
      loom::localData::slot({"PlayData", "startingpoint", 2, "rate"}, true));
}

std::vector<std::string> ResultFixture::notifications() const {
  std::vector<std::string> out;
  // The popup group is held weakly; once it is gone the list is empty.
  auto popups = loom::gameContext().popups.lock();
  if (!popups) return out;
  for (const auto& note : popups->children)
    if (note->name == "slidePopup" && !note->dead && note->children.size() >= 3)
      out.push_back(note->children[2]->text.text);
  return out;
}

}  // namespace resulttest
