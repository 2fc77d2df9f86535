// Start-up, scene flow, the input gate, overlays and the sound service on the headless backend.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/app_random.h"
#include "app/boot.h"
#include "app/game_context.h"
#include "engine/display.h"
#include "engine/log.h"
#include "storage/settings.h"
#include "support/headless.h"

namespace fs = std::filesystem;
using loom::gameContext;

namespace {

// A resource directory with the few sounds the shell plays.
class Resources {
 public:
  // One tone serves under all three sound names. The track catalogue is needed as well, because
  // startUp stops when it can't use it.
  Resources() : dir_("loom-shell-res") {
    fs::create_directories(dir_.path() + "/res/sounds");
    const std::string tone = LOOM_TEST_SOURCE_DIR "/tests/fixtures/audio/tone_1s.ogg";
    for (const char* n : {"gameBGM", "decide_tick", "click_menu"})
      fs::copy_file(tone, dir_.path() + "/res/sounds/" + n + ".ogg");
    fs::create_directories(dir_.path() + "/res/datas");
    fs::copy_file(LOOM_TEST_SOURCE_DIR "/tests/fixtures/track_data/trackData.json",
                  dir_.path() + "/res/datas/trackData.json");
  }
  const std::string& path() const { return dir_.path(); }

 private:
  loomtest::TempDir dir_;
};

// A scene that records when it was shown and can leave a timer behind.
class Marker : public engine::Scene {
 public:
  // Keeps a reference to the fixture's vector, so the vector has to outlive every scene.
  explicit Marker(std::vector<double>& shown) : shown_(shown) {}
  void show(engine::Phase p) override {
    // Recording just the Will phase gives one entry per showing.
    if (p == engine::Phase::Will) shown_.push_back(engine::Engine::current().now());
  }

 private:
  std::vector<double>& shown_;
};

// The resources and the list of times are declared before the engine, so they are destroyed after
// it, and scenes never outlive what they refer to.
class ShellTest : public ::testing::Test {
 protected:
  Resources res;
  std::vector<double> shown;
  std::unique_ptr<loomtest::Headless> h;
  void SetUp() override {
    loom::resetGameContext();
    h = std::make_unique<loomtest::Headless>(1, res.path());
    for (const char* n : {"logo", "modeSelect", "musicSelect"})
      h->engine().scenes().registerScene(n, [this] { return std::make_unique<Marker>(shown); });
  }
  void TearDown() override {
    // Tests install random sources that would otherwise stay in force for the next test.
    loom::setRandomSource(nullptr);
    h.reset();
  }
};

// A first start stores defaults such as a note speed of 200 but leaves the language unset, so the
// logged value after "curLan = " is empty. The gate must still be closed when startUp returns.
TEST_F(ShellTest, FirstStartWritesDefaultsLeavesLanguageAbsentAndEntersLogo) {
  engine::LogCapture logs;
  EXPECT_EQ(loom::startUp(), "logo");
  EXPECT_FALSE(gameContext().curLan.has_value());
  EXPECT_TRUE(logs.contains("Booting Up: Tenvra Loom..."));
  EXPECT_TRUE(logs.contains(std::string(27, '-')));
  EXPECT_TRUE(logs.contains("curLan = "));
  EXPECT_EQ(gameContext().getSettingValue("noteSpeed"), nlohmann::json(200));
  EXPECT_FALSE(gameContext().getSettingValue("language").has_value());
  EXPECT_EQ(h->engine().scenes().currentName(), "logo");
  EXPECT_FALSE(gameContext().gateOpen());  // the first scene opens it itself
}

TEST_F(ShellTest, StoredLanguageBecomesCurLanAndCachesAreEmptied) {
  // Stored before startUp, which reads the setting into curLan.
  loom::settings::setSettingValue("language", "jp");
  std::string caches = engine::files::dirPath(engine::Dir::Caches);
  ASSERT_TRUE(engine::files::writeFile(caches + "/leftover", "x"));
  engine::LogCapture logs;
  loom::startUp();
  EXPECT_EQ(gameContext().curLan, "jp");
  EXPECT_TRUE(logs.contains("curLan = jp"));
  EXPECT_TRUE(logs.contains("file .. leftover removed."));
  EXPECT_TRUE(engine::files::list(caches).empty());
}

TEST_F(ShellTest, SimulatorTestUserEntersItsScene) {
  // The file in the resource directory and the simulator flag must both be in place before
  // startUp, and so must the scene, since it is entered by name.
  ASSERT_TRUE(engine::files::writeFile(res.path() + "/_kelso", ""));
  h->engine().platform().isSimulator = true;
  h->engine().scenes().registerScene("_kelso", [this] { return std::make_unique<Marker>(shown); });
  engine::LogCapture logs;
  EXPECT_EQ(loom::startUp(), "_kelso");
  EXPECT_TRUE(logs.contains("testUser kelso"));
}

// The catalogue is valid JSON with unusable content. startUp must answer with an empty scene name
// and log the reason instead of entering a scene.
TEST_F(ShellTest, BrokenCatalogueStopsStartUpWithAClearLine) {
  ASSERT_TRUE(
      engine::files::writeFile(res.path() + "/res/datas/trackData.json", "{\"index\":[1]}"));
  engine::LogCapture logs;
  EXPECT_EQ(loom::startUp(), "");
  bool named = false;
  // Finding the text at position 0 makes this a prefix test, so the rest of the line may vary.
  for (const auto& l : logs.lines()) named |= l.rfind("Track catalogue unusable: ", 0) == 0;
  EXPECT_TRUE(named);
}

TEST_F(ShellTest, BackKeyIsSwallowed) {
  loom::startUp();
  EXPECT_TRUE(h->engine().input().dispatchKey({"back", "down"}));
  EXPECT_FALSE(h->engine().input().dispatchKey({"d", "down"}));
}

// The random source is pinned to the low and then the high end of its range. The loading times are
// 1200 and 3200, and with the fixed 1500 the new scene enters at 2700 or 4700.
TEST_F(ShellTest, SceneChangeEntersAtFakeLoadingTimePlus1500) {
  for (bool atMax : {false, true}) {
    loom::setRandomSource([atMax](int64_t lo, int64_t hi) { return atMax ? hi : lo; });
    loom::startUp();
    // startUp has just shown the logo scene, whose entry would spoil the count.
    shown.clear();
    const double start = h->now();
    gameContext().nextScene("modeSelect", nullptr);
    const double expected = atMax ? 4700 : 2700;
    h->runUntil(start + expected - 20);
    EXPECT_EQ(shown.size(), 0u);
    h->runUntil(start + expected + 40);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NEAR(shown[0] - start, expected, 2 * engine::kFrameMs);
    EXPECT_EQ(gameContext().sceneDepth, 1);
  }
}

TEST_F(ShellTest, SceneChangeCancelsTimersRemovesTheOutgoingScreenAndOldScenes) {
  loom::setRandomSource([](int64_t lo, int64_t) { return lo; });
  loom::startUp();
  auto view = engine::display::newGroup(nullptr);
  engine::NodeRef viewRef = view;
  bool fired = false;
  // Due at 1000, well before the new scene enters, so it would fire unless the scene change
  // cancels it.
  h->engine().timers().performWithDelay(1000, [&] { fired = true; });
  engine::LogCapture logs;
  gameContext().nextScene("musicSelect", view);
  // Drops the test's own reference, so that the weak one expires as soon as the engine lets the
  // view go.
  view.reset();
  const double t0 = h->now();
  h->runUntil(t0 + 1150);
  EXPECT_FALSE(viewRef.expired());  // still under the loading screen until F = 1200
  h->runUntil(t0 + 3000);
  EXPECT_TRUE(viewRef.expired());
  EXPECT_FALSE(fired);
  EXPECT_TRUE(logs.contains("musicSelect called."));
  EXPECT_TRUE(logs.contains("Remove: logo"));
  EXPECT_EQ(h->engine().scenes().loadedNames(), std::vector<std::string>{"musicSelect"});
  EXPECT_TRUE(gameContext().loadingGrp.expired());
}

// The first half shows that a later, longer request doesn't postpone an earlier, shorter one. In
// the second half a scene change at 100 ms discards both requests, so the gate is still closed at
// 2500, before the earliest possible entry at 2800.
TEST_F(ShellTest, InputGateOpensAtTheEarliestPendingCallUnlessASceneChangeComesFirst) {
  loom::startUp();
  gameContext().isInputEnable = false;
  const double t0 = h->now();
  gameContext().enableInput(300);
  gameContext().enableInput(2000);
  h->runUntil(t0 + 280);
  EXPECT_FALSE(gameContext().gateOpen());
  h->runUntil(t0 + 320);
  EXPECT_TRUE(gameContext().gateOpen());

  gameContext().isInputEnable = false;
  const double t1 = h->now();
  gameContext().enableInput(300);
  gameContext().enableInput(2000);
  h->runUntil(t1 + 100);
  gameContext().nextScene("modeSelect", nullptr);
  h->runUntil(t1 + 2500);
  EXPECT_FALSE(gameContext().gateOpen());
}

TEST_F(ShellTest, TapsDuringTheLoadingScreenReachNothingThatHonoursTheGate) {
  loom::startUp();
  // Opened on purpose, so that it is nextScene that has to close it before the tap arrives.
  gameContext().isInputEnable = true;
  int acted = 0;
  auto button = engine::display::newRect(nullptr, 360, 640, 200, 200);
  button->onTap = [&](const engine::TapEvent&) {
    // A handler that honours the gate still claims the tap while the gate is closed, but does
    // nothing with it.
    if (!gameContext().gateOpen()) return true;
    ++acted;
    return true;
  };
  gameContext().nextScene("modeSelect", nullptr);
  h->backend().tap(h->now() + 500, 360, 640);
  h->runUntil(h->now() + 1000);
  EXPECT_EQ(acted, 0);
}

// A dim removed just before a scene change, or during one, must not reopen the gate while the
// loading screen is up: the new scene opens it at its own time.
TEST_F(ShellTest, ConnectionDimRemovedAroundASceneChangeLeavesTheGateClosed) {
  for (bool removeFirst : {true, false}) {
    SCOPED_TRACE(removeFirst);
    loom::setRandomSource([](int64_t, int64_t hi) { return hi; });  // enter at 4700
    loom::startUp();
    gameContext().createConnectionDim();
    h->runFrames(30);
    int acted = 0;
    auto button = engine::display::newRect(nullptr, 360, 640, 200, 200);
    button->onTap = [&](const engine::TapEvent&) {
      // Adds the gate's state as 0 or 1, so a tap counts only if it arrives while the gate is
      // open.
      return acted += gameContext().gateOpen(), true;
    };
    const double t0 = h->now();
    if (removeFirst) gameContext().removeConnectionDim();
    gameContext().nextScene("modeSelect", nullptr);
    if (!removeFirst) gameContext().removeConnectionDim();
    h->backend().tap(t0 + 1000, 360, 640);
    h->runUntil(t0 + 1500);
    EXPECT_TRUE(gameContext().connectionDim.expired());
    EXPECT_FALSE(gameContext().gateOpen());
    EXPECT_EQ(acted, 0);
    // Still short of the entry at 4700, but late enough for a delayed gate opening from the dim's
    // removal to have shown itself.
    h->runUntil(t0 + 4000);
    EXPECT_FALSE(gameContext().gateOpen());
    // The button would otherwise stay on the stage for the second round.
    button->removeSelf();
  }
}

// A scene name nobody registered is a developer's slip: it is logged, and the player keeps the
// screen and the gate they had, instead of a black screen.
TEST_F(ShellTest, SceneChangeToAnUnknownNameKeepsTheCurrentScreen) {
  loom::startUp();
  h->runFrames(2);
  auto view = engine::display::newGroup(nullptr);
  engine::NodeRef viewRef = view;
  gameContext().isInputEnable = true;
  // Set to 2 because a successful change leaves the depth at 1, so a wrongly performed change
  // would show.
  gameContext().sceneDepth = 2;
  bool fired = false;
  h->engine().timers().performWithDelay(1000, [&] { fired = true; });
  engine::LogCapture logs;
  gameContext().nextScene("noSuchScene", view);
  view.reset();
  EXPECT_TRUE(logs.contains("No such scene: noSuchScene"));
  EXPECT_TRUE(gameContext().gateOpen());
  EXPECT_TRUE(gameContext().loadingGrp.expired());
  // Longer than the longest loading time, so a change that was merely delayed would have happened
  // by now. The timer firing shows that nothing was cancelled.
  h->runUntil(h->now() + 5000);
  EXPECT_FALSE(viewRef.expired());
  EXPECT_TRUE(fired);
  EXPECT_EQ(gameContext().sceneDepth, 2);
  EXPECT_EQ(h->engine().scenes().currentName(), "logo");
}

// The second dim replaces the first instead of stacking on it, so a single removal is enough to
// clear the screen and later open the gate.
TEST_F(ShellTest, TwoConnectionDimsLeaveOneWithTheSecondText) {
  loom::startUp();
  gameContext().createConnectionDim();
  gameContext().createConnectionDim("Loading Resources...");
  h->runFrames(2);
  int dims = 0;
  for (const auto& c : h->engine().stage().children) dims += c->name == "connectionDim";
  EXPECT_EQ(dims, 1);
  auto text = gameContext().connectionDimText.lock();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text.text, "Loading Resources...");
  EXPECT_FALSE(gameContext().gateOpen());
  gameContext().removeConnectionDim();
  h->runUntil(h->now() + 250);
  EXPECT_TRUE(gameContext().connectionDim.expired());
  h->runUntil(h->now() + 320);
  EXPECT_TRUE(gameContext().gateOpen());
}

TEST_F(ShellTest, ConnectionDimSwallowsTouches) {
  loom::startUp();
  int below = 0;
  auto under = engine::display::newRect(nullptr, 360, 640, 720, 1280);
  under->onTouch = [&](const engine::TouchEvent&) { return ++below, true; };
  gameContext().createConnectionDim();
  h->runFrames(20);
  // Goes straight to the input system, so the touch is handled at once without running a frame.
  h->engine().input().dispatchTouch({1, "began", 360, 640}, h->now());
  EXPECT_EQ(below, 0);
}

TEST_F(ShellTest, DimOutFadesAwayAndTheMaskStaysOnTop) {
  loom::startUp();
  auto dim = gameContext().dimOut(500, 100);
  engine::NodeRef ref = dim;
  dim.reset();
  // The last child of the stage is drawn on top, so the mask must keep that place even after the
  // dim was added.
  auto& top = h->engine().stage().children.back();
  EXPECT_EQ(top, gameContext().globalMask.lock());
  // The two times passed to dimOut add up to 600, which leaves 100 ms to spare.
  h->runUntil(h->now() + 700);
  EXPECT_TRUE(ref.expired());
}

// The second call must neither restart the music nor fail while it plays. It uses channel 1 and
// settles at half volume, and after a fade-out it begins again near silence.
TEST_F(ShellTest, MenuMusicStartsOnceAndFadesToHalf) {
  loom::startUp();
  auto& audio = h->engine().audio();
  gameContext().playGameBGM();
  gameContext().playGameBGM();
  EXPECT_TRUE(audio.isPlaying(1));
  EXPECT_TRUE(gameContext().isBGMPlaying);
  h->runUntil(h->now() + 1600);
  EXPECT_NEAR(audio.volume(1), 0.5, 0.01);
  gameContext().fadeOutBGM();
  EXPECT_FALSE(gameContext().isBGMPlaying);
  h->runUntil(h->now() + 2100);
  EXPECT_FALSE(audio.isPlaying(1));
  gameContext().playGameBGM();  // fades in from silence now
  EXPECT_TRUE(audio.isPlaying(1));
  EXPECT_LT(audio.volume(1), 0.05);
}

// However the menu music's channel goes quiet — disposeAllSFX, a stop of every channel — the flag
// follows, so the next playGameBGM is heard.
TEST_F(ShellTest, MenuMusicSilencedByAnyoneCanStartAgain) {
  loom::startUp();
  auto& audio = h->engine().audio();
  // The music is silenced by the sound service, by stopping every channel and by a fade made
  // directly on the audio engine. In the last two the service isn't called, so the flag has to
  // follow the channel itself.
  for (int road = 0; road < 3; ++road) {
    SCOPED_TRACE(road);
    gameContext().playGameBGM();
    h->runFrames(5);
    ASSERT_TRUE(audio.isPlaying(1));
    if (road == 0) gameContext().disposeAllSFX();
    if (road == 1) audio.stop(0);
    if (road == 2) audio.fadeOut(1, 300);
    h->runUntil(h->now() + 1600);
    EXPECT_FALSE(audio.isPlaying(1));
    EXPECT_FALSE(gameContext().isBGMPlaying);
    gameContext().playGameBGM();
    EXPECT_TRUE(audio.isPlaying(1));
    gameContext().fadeOutBGM();
    h->runUntil(h->now() + 2100);
  }
  // A restart during a fade-out keeps the new play's flag.
  gameContext().playGameBGM();
  gameContext().fadeOutBGM();
  gameContext().playGameBGM();
  // Long enough for the cancelled fade-out to have ended, whose late completion must not clear the
  // flag of the new play.
  h->runUntil(h->now() + 2500);
  EXPECT_TRUE(audio.isPlaying(1));
  EXPECT_TRUE(gameContext().isBGMPlaying);
}

// Two plays of the same effect get different channels, and an unknown name gives no channel at
// all. A finished effect leaves the list by itself, while a loop stays until disposeAllSFX ends
// it.
TEST_F(ShellTest, EffectsTakeTheirOwnChannelsAndLeaveTheListWhenTheyEnd) {
  loom::startUp();
  auto a = gameContext().playSFX("decide_tick");
  auto b = gameContext().playSFX("decide_tick");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_FALSE(gameContext().playSFX("no_such_effect").has_value());
  auto loop = gameContext().playSFX("click_menu", {.loop = true});
  ASSERT_TRUE(loop);
  h->runUntil(h->now() + 1500);  // the one-second tick has ended, the loop goes on
  EXPECT_EQ(gameContext().sfxLoadList.count("decide_tick"), 0u);
  EXPECT_EQ(gameContext().sfxLoadList.count("click_menu"), 1u);
  gameContext().disposeAllSFX();
  h->runUntil(h->now() + 1600);
  EXPECT_TRUE(gameContext().sfxLoadList.empty());
}

}  // namespace
