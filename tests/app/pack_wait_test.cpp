// The scene change's wait for resource packs on the headless backend: held at the loading
// screen while a pack is on its way (the lamps and label show how far), entered once it is
// there, and a pack that fails asks to retry or go back, by tap and by key alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "app/app_random.h"
#include "app/boot.h"
#include "app/game_context.h"
#include "engine/display.h"
#include "engine/log.h"
#include "support/headless.h"

namespace fs = std::filesystem;
using engine::PackState;
using loom::gameContext;

namespace {

// Packs whose state the test sets; it counts the requests. Asking for an unreachable pack
// fails at once, as a fetch with no network does.
struct FakePacks : engine::Packs {
  std::map<std::string, engine::PackStatus> states;
  std::map<std::string, int> requests;
  std::set<std::string> unreachable;
  void request(const std::string& name) override {
    ++requests[name];
    auto& s = states.try_emplace(name, engine::PackStatus{PackState::Absent, 0}).first->second;
    if (s.state == PackState::Failed || s.state == PackState::Absent)
      s = {unreachable.count(name) ? PackState::Failed : PackState::Loading, 0};
  }
  engine::PackStatus status(const std::string& name) const override {
    auto it = states.find(name);
    return it == states.end() ? engine::PackStatus{} : it->second;
  }
};

class Marker : public engine::Scene {
 public:
  Marker(std::vector<std::string>& shown, std::string name) : shown_(shown), name_(name) {}
  void show(engine::Phase p) override {
    if (p == engine::Phase::Will) shown_.push_back(name_);
  }

 private:
  std::vector<std::string>& shown_;
  std::string name_;
};

engine::Node* findNamed(engine::Node& node, const std::string& name) {
  if (node.name == name && !node.dead) return &node;
  for (auto& c : node.children)
    if (auto* n = findNamed(*c, name)) return n;
  return nullptr;
}

class PackWaitTest : public ::testing::Test {
 protected:
  loomtest::TempDir res{"loom-pack-wait-res"};
  std::vector<std::string> shown;
  std::unique_ptr<loomtest::Headless> h;
  FakePacks* packs = nullptr;

  void SetUp() override {
    fs::create_directories(res.path() + "/res/datas");
    fs::copy_file(LOOM_TEST_SOURCE_DIR "/tests/fixtures/track_data/trackData.json",
                  res.path() + "/res/datas/trackData.json", fs::copy_options::overwrite_existing);
    loom::resetGameContext();
    h = std::make_unique<loomtest::Headless>(1, res.path());
    for (const char* n : {"logo", "title", "modeSelect"})
      h->engine().scenes().registerScene(n,
                                         [this, n] { return std::make_unique<Marker>(shown, n); });
    auto fake = std::make_unique<FakePacks>();
    packs = fake.get();
    h->engine().setPacks(std::move(fake));
    loom::setRandomSource([](int64_t lo, int64_t) { return lo; });
    loom::startUp();
    gameContext().curLan = "en";
    shown.clear();
  }
  void TearDown() override {
    loom::setRandomSource(nullptr);
    h.reset();
  }
  engine::Node* popup() { return findNamed(h->engine().stage(), "popup_YN"); }
  std::string label() {
    auto* grp = findNamed(h->engine().stage(), "loadingGrp");
    if (!grp) return "";
    for (auto& c : grp->children)
      if (c->kind == engine::NodeKind::Text) return c->text.text;
    return "";
  }
  int litLamps() {
    auto* grp = findNamed(h->engine().stage(), "loadingGrp");
    // The lamps along the bottom, each an unlit one with its lit one over it.
    int lit = 0, seen = 0;
    if (grp)
      for (auto& c : grp->children)
        if (c->y == 1150 && seen++ % 2 == 1) lit += c->alpha >= 1;
    return lit;
  }
};

// With the random source at its lowest, the fake loading ends at 1200 and the scene is entered
// 1500 later when nothing needs waiting for.
constexpr double kUnheldEntry = 2700;

TEST_F(PackWaitTest, HeldWhileAPackIsOnItsWayThenEnteredOnceItIsThere) {
  packs->states["menus"] = {PackState::Loading, 0.5};
  const double t0 = h->now();
  gameContext().nextScene("modeSelect", nullptr);
  EXPECT_EQ(packs->requests["menus"], 1);
  h->runUntil(t0 + kUnheldEntry + 3000);
  EXPECT_TRUE(shown.empty());
  EXPECT_FALSE(gameContext().loadingGrp.expired());
  EXPECT_EQ(label(), "LOADING 50%");
  EXPECT_EQ(litLamps(), 2);

  packs->states["menus"] = {PackState::Loading, 0.8};
  h->runUntil(h->now() + 100);
  EXPECT_EQ(label(), "LOADING 80%");
  EXPECT_EQ(litLamps(), 3);

  packs->states["menus"] = {};
  const double ready = h->now();
  h->runUntil(ready + 950);
  EXPECT_TRUE(shown.empty());  // the loading screen fades out first, as always
  h->runUntil(ready + 1100);
  EXPECT_EQ(shown, std::vector<std::string>{"modeSelect"});
  EXPECT_TRUE(gameContext().loadingGrp.expired());
  EXPECT_EQ(popup(), nullptr);
}

TEST_F(PackWaitTest, AFailedPackAsksAndRetryFetchesItAgain) {
  for (bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "keys" : "taps");
    if (byKey) TearDown(), SetUp();
    packs->unreachable = {"menus"};
    engine::LogCapture logs;
    gameContext().nextScene("modeSelect", nullptr);
    h->runUntil(h->now() + kUnheldEntry + 500);
    ASSERT_NE(popup(), nullptr);
    EXPECT_TRUE(logs.contains("Resource pack could not be fetched: menus"));
    EXPECT_EQ(packs->requests["menus"], 1);
    auto retry = [&] {
      if (byKey)
        h->backend().pressKey(h->now() + 20, "return");
      else
        h->backend().tap(h->now() + 20, 200, 835);
      h->runUntil(h->now() + 300);
    };
    // Still unreachable: asked again.
    retry();
    EXPECT_EQ(packs->requests["menus"], 2);
    ASSERT_NE(popup(), nullptr);
    // Reachable now: on its way, no popup, the loading screen still up.
    packs->unreachable.clear();
    retry();
    EXPECT_EQ(packs->requests["menus"], 3);
    EXPECT_EQ(popup(), nullptr);
    EXPECT_EQ(packs->states["menus"].state, PackState::Loading);
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(gameContext().loadingGrp.expired());

    packs->states["menus"] = {};
    h->runUntil(h->now() + 1200);
    EXPECT_EQ(shown, std::vector<std::string>{"modeSelect"});
  }
}

TEST_F(PackWaitTest, AFailedPacksBackLeavesForTheTitleFromAScreenThatCannotBeReEntered) {
  for (bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "keys" : "taps");
    if (byKey) TearDown(), SetUp();
    packs->unreachable = {"menus"};
    gameContext().nextScene("modeSelect", nullptr);  // from the logo
    h->runUntil(h->now() + kUnheldEntry + 500);
    ASSERT_NE(popup(), nullptr);
    if (byKey)
      h->backend().pressKey(h->now() + 20, "escape");
    else
      h->backend().tap(h->now() + 20, 520, 835);
    h->runUntil(h->now() + kUnheldEntry + 500);
    EXPECT_EQ(popup(), nullptr);
    EXPECT_EQ(shown, std::vector<std::string>{"title"});
    EXPECT_EQ(h->engine().scenes().currentName(), "title");
    EXPECT_TRUE(gameContext().loadingGrp.expired());
  }
}

}  // namespace
