// Music select as a player meets it: the bests on every panel, track and difficulty choice by
// taps and by keys, the download question, the preview and the menu music, the option menu,
// back, and the start of a play with its stored settings.
#include <gtest/gtest.h>

#include "app/game_context.h"
#include "engine/engine.h"
#include "engine/io/files.h"
#include "scenes/music_select.h"
#include "scenes/music_select_fixture.h"

namespace {

using loom::gameContext;
using mstest::kTracks;
using mstest::MusicSelectTest;

// Opens with "first" (stored track 1) whose files the player agrees to download.
class MusicSelect : public MusicSelectTest {
 protected:
  void openOnFirst(const std::function<void()>& prepare = {}) {
    open(prepare);
    run(200);
    ASSERT_TRUE(asked());
    answer(true);
    run(1500);
    ASSERT_EQ(selected(), "first");
    ASSERT_TRUE(gameContext().gateOpen());
  }
  void chooseDiff(bool byKey, int from, int to) {
    if (!byKey) return tapDiff(*selected(), to);
    for (int d = from; d != to; d += to > from ? 1 : -1) press(to > from ? "right" : "left");
  }
};

// Each case once by taps and once by keys.
class MusicSelectBoth : public MusicSelect, public ::testing::WithParamInterface<bool> {};
INSTANTIATE_TEST_SUITE_P(TapsAndKeys, MusicSelectBoth, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "keys" : "taps"; });

TEST_F(MusicSelect, FirstVisitShowsADashForBothValuesOfEveryPanelAtEveryDifficulty) {
  openOnFirst();
  screenshot("music_select_first_visit.png");
  for (int d : {2, 3, 1}) {
    tapDiff("first", d);
    run(600);
    EXPECT_EQ(highlightedDiff("first"), d);
    for (const char* id : kTracks) {
      EXPECT_EQ(best(id, "bestScore"), "-") << id << " diff " << d;
      EXPECT_EQ(best(id, "bestRate"), "-") << id << " diff " << d;
    }
  }
}

TEST_P(MusicSelectBoth, ADifficultyChangeRefreshesTheBestsOfEveryPanel) {
  openOnFirst([this] {
    storeBest("first", 1, 812345, "91.20");
    storeBest("second", 2, 905000, "97.25");
    storeBest("loc", 2, 1000000, "100.00");
  });
  EXPECT_EQ(best("first", "bestScore"), "812345");
  EXPECT_EQ(best("first", "bestRate"), "91.20%");
  EXPECT_EQ(best("second", "bestScore"), "-");
  chooseDiff(GetParam(), 1, 2);
  run(600);
  EXPECT_EQ(highlightedDiff("first"), 2);
  EXPECT_EQ(best("first", "bestScore"), "-");
  EXPECT_EQ(best("second", "bestScore"), "905000");
  EXPECT_EQ(best("second", "bestRate"), "97.25%");
  EXPECT_EQ(best("loc", "bestScore"), "1000000");
  EXPECT_EQ(best("third", "bestRate"), "-");
  if (!GetParam()) screenshot("music_select_with_bests.png");
}

TEST_P(MusicSelectBoth, ADeclinedDownloadKeepsTheOldTrackButTheDifficultyMoves) {
  openOnFirst();
  EXPECT_EQ(setting("lastSelectedTrack"), 1);
  questions = 0;
  if (GetParam()) {
    press("down");  // as a tap on the next panel: its files are asked for
  } else {
    tapDiff("second", 3);  // a tap on another track's hard button
  }
  run(300);
  ASSERT_TRUE(asked());
  answer(false);
  run(800);
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(selected(), "first");
  EXPECT_EQ(setting("lastSelectedTrack"), 1);
  EXPECT_EQ(highlightedDiff("first"), GetParam() ? 1 : 3);
  EXPECT_FALSE(loom::resourceManager::isFileExists("second_J.jpg"));
  EXPECT_TRUE(gameContext().gateOpen());

  // Asked again and accepted, the track switches and is remembered. By key, Enter asks again
  // on the declined track the keys stand on.
  if (GetParam())
    press("return");
  else
    tapPanel("second");
  run(300);
  ASSERT_TRUE(asked());
  answer(true);
  run(1500);
  EXPECT_EQ(selected(), "second");
  EXPECT_EQ(setting("lastSelectedTrack"), 2);
  EXPECT_TRUE(loom::resourceManager::isFileExists("second_J.jpg"));
  if (GetParam()) {
    auto ring = named("focusRing");
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->isVisible);
    const auto body = panel("second")->children.front();
    EXPECT_NEAR(ring->y, body->worldTransform().apply({0, 0}).y, 2);
    screenshot("music_select_focus.png");
  }
}

TEST_F(MusicSelect, TheMenuMusicComesBackAfterThePreviewUnlessANewSelectionCameFirst) {
  openOnFirst();
  auto& audio = h->engine().audio();
  const double loaded = h->now();
  EXPECT_FALSE(gameContext().isBGMPlaying);
  // first's window is 8000 ms: its fade-out starts 5000 ms after the preview began.
  run(6000);
  EXPECT_FALSE(gameContext().isBGMPlaying);
  tapPanel("loc");  // during the fade-out: its own preview replaces the comeback
  EXPECT_TRUE(audio.isPlaying(loom::kPreviewChannel));
  run(2500);
  EXPECT_GT(h->now(), loaded + 8100);
  EXPECT_EQ(selected(), "loc");
  EXPECT_FALSE(gameContext().isBGMPlaying);
  // loc's own preview ends and the music returns, the screen being still music select.
  run(6000);
  EXPECT_TRUE(gameContext().isBGMPlaying);
  EXPECT_TRUE(audio.isPlaying(1));
}

TEST_F(MusicSelect, ThePreviewStartsAtItsWindowAndFadesInAndOutOverThreeSeconds) {
  openOnFirst();
  auto& audio = h->engine().audio();
  tapPanel("loc");
  const double started = h->now() - 2 * engine::kFrameMs;
  ASSERT_TRUE(audio.isPlaying(loom::kPreviewChannel));
  EXPECT_NEAR(audio.positionMs(loom::kPreviewChannel), 1000 + 2 * engine::kFrameMs, 40);
  EXPECT_LT(audio.volume(loom::kPreviewChannel), 0.05);
  struct Mark {
    double at, volume;
  };
  // Up over 3000 ms, full, then down over the window's last 3000 ms.
  for (const Mark& m : {Mark{1500, 0.5}, Mark{3000, 1.0}, Mark{4500, 0.5}}) {
    run(started + m.at - h->now());
    EXPECT_NEAR(audio.volume(loom::kPreviewChannel), m.volume, 0.05) << m.at;
  }
  EXPECT_FALSE(gameContext().isBGMPlaying);
  run(started + 6100 - h->now());
  EXPECT_FALSE(audio.isPlaying(loom::kPreviewChannel));
  EXPECT_TRUE(gameContext().isBGMPlaying);
}

TEST_F(MusicSelect, TheMenuMusicDoesNotComeBackOnceTheScreenIsLeft) {
  openOnFirst();
  press("escape");
  run(1000);
  EXPECT_FALSE(h->engine().audio().isPlaying(loom::kPreviewChannel));
  run(12000);
  EXPECT_EQ(h->engine().scenes().currentName(), "modeSelect");
  EXPECT_FALSE(gameContext().isBGMPlaying);
}

TEST_P(MusicSelectBoth, StartingADownloadedTrackStoresTheDifficultyOnlyAfterTheChart) {
  openOnFirst();
  chooseDiff(GetParam(), 1, 2);
  run(400);
  EXPECT_EQ(setting("lastSelectedDiff"), 1);
  if (GetParam())
    press("return");
  else
    tapNode(named("start"));
  run(300);  // the record is filled and the chart asked for after 500 ms
  EXPECT_EQ(setting("lastSelectedDiff"), 1);
  EXPECT_FALSE(gameContext().playData.trackName.has_value());
  EXPECT_FALSE(h->engine().audio().isPlaying(loom::kPreviewChannel));
  run(600);
  EXPECT_EQ(setting("lastSelectedDiff"), 2);
  EXPECT_TRUE(engine::files::exists(engine::files::pathFor("P", engine::Dir::Temporary)));
  const auto& pd = gameContext().playData;
  EXPECT_EQ(pd.trackName, "first");
  EXPECT_EQ(pd.trackDisplayName, "First Light");
  EXPECT_EQ(pd.level, "04");
  EXPECT_EQ(pd.diffIndex, 2);
  EXPECT_EQ(pd.lvCursor, 2);
  EXPECT_EQ(pd.judgeMode, 2);
  EXPECT_EQ(pd.gaugeMode, 1);
  EXPECT_EQ(pd.isLocal, false);
  run(4000);
  EXPECT_EQ(h->engine().scenes().currentName(), "playScene");
}

TEST_F(MusicSelect, AFailedChartDownloadGoesBackToModeSelectAndALocalStartStoresNothing) {
  openOnFirst();
  tapPanel("third");
  run(300);
  answer(true);
  run(1500);
  ASSERT_EQ(selected(), "third");
  tapDiff("third", 3);
  tapNode(named("start"));
  run(1500);
  EXPECT_EQ(setting("lastSelectedDiff"), 1);
  run(4000);
  EXPECT_EQ(h->engine().scenes().currentName(), "modeSelect");
}

TEST_F(MusicSelect, StartingALocalTrackLeavesTheStoredDifficultyAlone) {
  openOnFirst();
  drag(1000, -300);
  EXPECT_NEAR(named("list")->y, -426 - 300, 1);  // the list followed the finger
  drag(1000, -300);
  EXPECT_NEAR(named("list")->y, -(4 - 1.5) * 320 - 10, 1);  // and stopped at its bottom bound
  tapPanel("loc");
  run(600);
  EXPECT_EQ(selected(), "loc");
  EXPECT_EQ(setting("lastSelectedTrack"), 1);  // a local track is not remembered
  tapDiff("loc", 3);
  tapNode(named("start"));
  run(1500);
  EXPECT_EQ(gameContext().playData.isLocal, true);
  EXPECT_EQ(gameContext().playData.level, "03");
  EXPECT_EQ(setting("lastSelectedDiff"), 1);
  run(4000);
  EXPECT_EQ(h->engine().scenes().currentName(), "playScene");
}

TEST_F(MusicSelect, AStoredTrackBeyondTheListSelectsTheFirstTrackAndKeepsTheDifficulty) {
  open([] {
    gameContext().checkSettingFile();
    gameContext().setSettingValue("lastSelectedTrack", 9);
    gameContext().setSettingValue("lastSelectedDiff", 3);
  });
  run(200);
  answer(true);
  run(1500);
  EXPECT_EQ(selected(), "first");
  EXPECT_EQ(highlightedDiff("first"), 3);
}

TEST_F(MusicSelect, TheListGlidesFromItsStartTowardsTheStoredTrack) {
  open([] {
    gameContext().checkSettingFile();
    gameContext().setSettingValue("lastSelectedTrack", 2);
  });
  EXPECT_NEAR(named("list")->y, -422, 1e-6);
  run(200);
  answer(true);
  run(2000);
  EXPECT_EQ(selected(), "second");
  // From -422 by 100 minus the panel's offset of 300.
  EXPECT_NEAR(named("list")->y, -422 + 100 - 300, 1);
}

TEST_P(MusicSelectBoth, TheOptionMenuOpensOverTheListAndClosesLeavingItResponsive) {
  openOnFirst();
  if (GetParam())
    press("tab");
  else
    tapNode(named("option"));
  EXPECT_EQ(gameContext().sceneDepth, 2);
  EXPECT_TRUE(gameContext().isOptionWindowOpened);
  EXPECT_FALSE(gameContext().gateOpen());
  run(700);
  EXPECT_TRUE(gameContext().gateOpen());
  for (const char* key : {"setting_noteSpeed", "setting_playOption", "setting_syncSetting"}) {
    auto item = named(std::string("menu_") + key);
    ASSERT_TRUE(item) << key;
    EXPECT_NEAR(item->alpha, 1, 1e-6);
  }
  if (!GetParam()) screenshot("music_select_option_menu.png");
  // The list behind the menu takes nothing, by tap or by key.
  tapPanel("loc");
  press("down");
  run(300);
  EXPECT_EQ(selected(), "first");
  EXPECT_FALSE(asked());

  if (GetParam())
    press("escape");
  else
    tapNode(named("option"));
  run(800);
  EXPECT_EQ(gameContext().sceneDepth, 1);
  EXPECT_FALSE(gameContext().isOptionWindowOpened);
  EXPECT_FALSE(named("optionMenu"));
  EXPECT_TRUE(gameContext().gateOpen());
  tapPanel("loc");
  run(300);
  EXPECT_EQ(selected(), "loc");
}

TEST_F(MusicSelect, TheSyncItemOpensItsWindowAndClosingTheWindowClosesTheMenu) {
  openOnFirst();
  press("tab");
  run(700);
  press("up");  // the items stand above the option button, nearest first
  press("up");
  press("return");
  run(100);
  EXPECT_EQ(gameContext().sceneDepth, 2);
  EXPECT_TRUE(gameContext().isOptionWindowOpened);
  auto menu = named("optionMenu");
  ASSERT_TRUE(menu);
  EXPECT_FALSE(menu->isVisible);
  auto window = named("musicSelectScreen")->children.back();
  ASSERT_FALSE(window->children.empty()) << "the sync window is drawn";
  run(1000);
  press("escape");  // the window's own close
  run(300);
  // The preview of the selected track starts again once the sync window is closed.
  EXPECT_TRUE(h->engine().audio().isPlaying(loom::kPreviewChannel));
  run(700);
  EXPECT_EQ(gameContext().sceneDepth, 1);
  EXPECT_FALSE(gameContext().isOptionWindowOpened);
  EXPECT_FALSE(named("optionMenu"));
  EXPECT_TRUE(gameContext().gateOpen());
  tapPanel("second");
  run(300);
  EXPECT_TRUE(asked());
}

TEST_P(MusicSelectBoth, BackGoesToModeSelectAndStopsThePreview) {
  openOnFirst();
  if (GetParam())
    press("escape");
  else
    tapNode(named("back"));
  EXPECT_FALSE(h->engine().audio().isPlaying(loom::kPreviewChannel));
  run(5000);
  EXPECT_EQ(h->engine().scenes().currentName(), "modeSelect");
}

TEST_F(MusicSelect, NothingReactsWhileTheGateIsClosedAtOpening) {
  open();
  run(100);
  ASSERT_TRUE(asked());
  press("tab");
  tapNode(named("back"));
  EXPECT_EQ(gameContext().sceneDepth, 1);
  answer(true);
  run(1500);
  EXPECT_EQ(h->engine().scenes().currentName(), "musicSelect");
}

// A menu closed by its own button and opened again inside the close's fade hears its items, and
// nothing of the closed one stays behind: not its depth, not its layer, not its dim. (By key,
// Escape closes the menu and the gate stays shut for the fade.)
TEST_F(MusicSelect, TheOptionMenuReopenedInsideItsCloseFadeHearsItsItems) {
  openOnFirst();
  tapNode(named("option"));
  run(700);
  for (int round = 0; round < 2; ++round) {
    tapNode(named("option"));  // closes
    run(50);
    tapNode(named("option"));  // opens again at once
    run(700);
    EXPECT_EQ(gameContext().sceneDepth, 2) << round;
    EXPECT_TRUE(gameContext().isOptionWindowOpened) << round;
    auto dim = named("optionDim");
    EXPECT_TRUE(dim->isVisible && dim->alpha > 0.99) << round;
  }
  // The difficulty buttons behind the menu are dead, and its item opens its window.
  tapDiff("first", 3);
  run(100);
  EXPECT_EQ(highlightedDiff("first"), 1);
  tapNode(named("menu_setting_noteSpeed"));
  run(100);
  EXPECT_TRUE(named("speedSetting")) << "the note speed window opens";
  press("escape");
  run(1000);
  EXPECT_EQ(gameContext().sceneDepth, 1);
  EXPECT_FALSE(named("optionMenu"));
  EXPECT_FALSE(named("optionDim")->isVisible);
  tapPanel("loc");
  run(300);
  EXPECT_EQ(selected(), "loc");
}

// A tap test from music select: closing the window brings back the preview alone; the menu
// music, faded when the screen opened, stays off.
TEST_F(MusicSelect, ClosingTheSyncWindowAfterATestLeavesThePreviewAloneWithoutTheMenuMusic) {
  openOnFirst([] { gameContext().createDocFile("sceneTutorial_syncSetting"); });
  run(3500);  // the menu music's fade-out is over
  ASSERT_FALSE(gameContext().isBGMPlaying);
  press("tab");
  run(700);
  press("up");
  press("up");
  press("return");
  run(600);
  tapNode(named("touchSetting"));
  run(100);
  press("return");  // start: the tap test's focus
  run(8000);
  auto& audio = h->engine().audio();
  press("escape");  // out of the tap test
  run(600);
  press("escape");  // the window closes
  run(300);
  EXPECT_FALSE(named("syncSetting"));
  EXPECT_EQ(gameContext().sceneDepth, 1);
  EXPECT_TRUE(audio.isPlaying(loom::kPreviewChannel));
  EXPECT_FALSE(gameContext().isBGMPlaying);
  EXPECT_FALSE(audio.isPlaying(1)) << "the menu music over the preview";
}

// Moving by key never traps on a track whose download the player declined: the next move
// passes it without asking again, Enter on it asks again, and the wheel scrolls the list.
TEST_F(MusicSelect, KeysPassADeclinedTrackWithoutAskingAgain) {
  openOnFirst();
  press("down");
  run(200);
  ASSERT_TRUE(asked());
  const int before = questions;
  answer(false);
  run(600);
  EXPECT_EQ(selected(), "first");
  press("down");  // from the declined "second" on to "third"
  run(200);
  EXPECT_EQ(questions, before + 1) << "asked about the next track only";
  ASSERT_TRUE(asked());
  answer(true);
  run(1500);
  EXPECT_EQ(selected(), "third");
  press("up");  // back onto "second": highlighted, not asked
  run(300);
  EXPECT_FALSE(asked());
  EXPECT_EQ(selected(), "third");
  press("return");  // Enter on it asks again
  run(200);
  EXPECT_TRUE(asked());
  answer(false);
  run(600);
  EXPECT_EQ(selected(), "third");
}

TEST_F(MusicSelect, TheWheelScrollsTheListWithinItsBounds) {
  openOnFirst();
  run(2000);
  auto list = named("list");
  const double rest = list->y;
  h->backend().wheel(h->now() + 1, 360, 640, -2);  // towards the end of the list
  run(1500);
  EXPECT_LT(list->y, rest - 100);
  for (int i = 0; i < 20; ++i) h->backend().wheel(h->now() + 1 + i, 360, 640, 5);
  run(2000);
  EXPECT_NEAR(list->y, -426, 1);  // stops at the top bound
  h->backend().wheel(h->now() + 1, 360, 640, -1);
  run(1500);
  EXPECT_LT(list->y, -426 - 100) << "a turn back moves at once";
}

}  // namespace
