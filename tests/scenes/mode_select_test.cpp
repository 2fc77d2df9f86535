// Mode select on the headless backend: the fan-out, the swipe, the indicator, the confirm
// buttons, keys, and the first visit's tutorial and download.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "app/game_context.h"
#include "content/resource_manager.h"
#include "scenes/front_door_fixture.h"
#include "scenes/mode_select_scene.h"
#include "support/http_polling.h"
#include "support/server_process.h"

namespace {

using fronttest::FrontDoor;
using loom::gameContext;

// Stage height of the confirm button: the card's height plus the button's offset on it. Taps pair
// it with x = 360, where the selected card rests.
constexpr double kConfirmY = loom::kCardY + loom::kConfirmDy;

// The card the row rests on (or is pulled towards).
int shownCard() {
  // The row stands at x = 360 for card 1 and one spacing further left for each later card, so a
  // row at 360 - kCardSpacing gives 1 and hence card 2. Rounding names the nearest card while the
  // row is between two. With no row the result is 0, which matches no card.
  auto row = fronttest::findNode("cardRow");
  return row ? static_cast<int>(std::lround((360 - row->x) / loom::kCardSpacing)) + 1 : 0;
}

// Mode select after the title, its tutorial already seen.
void open(FrontDoor& f) {
  // The marker has to exist before the scene is entered, or the tutorial would cover the cards and
  // take the input. A failed ASSERT in here ends only this helper; the calling test goes on.
  f.boot("title");
  gameContext().curLan = "en";
  gameContext().createDocFile("sceneTutorial_modeSelect");
  ASSERT_TRUE(f.enter("modeSelect"));
  f.run(1200);  // the fan-out is over
}

TEST(ModeSelect, CardsFanOutFromTheSelectedPlaceAndRestFiveHundredSeventyApart) {
  FrontDoor f;
  f.boot("title");
  gameContext().curLan = "en";
  gameContext().createDocFile("sceneTutorial_modeSelect");
  // Goes to the scene by hand instead of through open(), which would already have run past the
  // fan-out that is checked at 200 ms.
  gameContext().nextScene("modeSelect", nullptr);
  ASSERT_TRUE(f.runUntilScene("modeSelect"));
  f.run(200);
  for (const char* name : {"card_freeTraveling", "card_storyMode", "card_guide"})
    EXPECT_DOUBLE_EQ(fronttest::findNode(name)->x, 0) << name;
  f.run(1000);
  double x = 0;
  for (const char* name : {"card_freeTraveling", "card_storyMode", "card_guide"}) {
    auto card = fronttest::findNode(name);
    EXPECT_DOUBLE_EQ(card->x, x) << name;
    EXPECT_DOUBLE_EQ(card->rotation, 0) << name;
    // Positions grow in the order of the names: 0, one spacing, two spacings. The exact comparison
    // demands that the fan-out ends on its target, not merely near it.
    x += loom::kCardSpacing;
  }
  EXPECT_FALSE(fronttest::findNode("sceneTutorial"));
  EXPECT_FALSE(gameContext().connectionDim.lock());
  const auto texts = fronttest::textsUnder(fronttest::findNode("card_freeTraveling"));
  EXPECT_EQ(texts, (std::vector<std::string>{"Free Travel",
                                             "Pick any track you like\nand roam the stars at "
                                             "your own pace.",
                                             "Launch"}));
  f.screenshot("front_modeSelect_1");
}

TEST(ModeSelect, ALongSwipeMovesOneCardPerHundredUnitsAndStopsAtTheLast) {
  FrontDoor f;
  open(f);
  auto& b = f.h.backend();
  // Touches are stamped later than the current clock, so the frames run next take them in.
  double t = f.h.now() + 1;
  b.touch(t, 3, "began", 650, 500);
  double x = 650;
  std::vector<int> seen;
  // 20 units a frame, 500 units in all: two card changes, then the last card holds.
  for (int i = 0; i < 25; ++i) {
    x -= 20;
    t += engine::kFrameMs;
    b.touch(t, 3, "moved", x, 500);
    f.h.runUntil(t + 1);
    // Only changes are recorded, so a card held for many frames counts once. At one card per 100
    // units the 500 units would be worth five changes, yet the list must end at 3.
    if (seen.empty() || seen.back() != shownCard()) seen.push_back(shownCard());
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  b.touch(t + 20, 3, "ended", x, 500);
  f.run(100);
  EXPECT_EQ(shownCard(), 3);
  EXPECT_DOUBLE_EQ(fronttest::findNode("cardRow")->x, 360 - 2 * loom::kCardSpacing);
  f.run(400);
  f.screenshot("front_modeSelect_3");
  // And back rightwards past the first.
  t = f.h.now() + 1;
  b.touch(t, 4, "began", 100, 500);
  // The whole swipe is queued first and played by the run below. It covers 40 * 15 = 600 units to
  // the right, more than the two changes from card 3 to card 1 need, so it also tests the stop at
  // the first card.
  for (int i = 1; i <= 40; ++i) b.touch(t + i * engine::kFrameMs, 4, "moved", 100 + i * 15, 500);
  b.touch(t + 41 * engine::kFrameMs, 4, "ended", 700, 500);
  f.run(1000);
  EXPECT_EQ(shownCard(), 1);
}

TEST(ModeSelect, IndicatorPointsSelectTheirCard) {
  FrontDoor f;
  open(f);
  // The middle point, at x = 360, belongs to card 2, so one spacing to the right is card 3. The
  // tap lands 30 units below the point's centre and must still count.
  f.tap(360 + loom::kIndicatorSpacing, loom::kIndicatorY + 30);
  f.run(400);
  EXPECT_EQ(shownCard(), 3);
  f.screenshot("front_modeSelect_guide");
  f.tap(360, loom::kIndicatorY);
  f.run(400);
  EXPECT_EQ(shownCard(), 2);
  f.screenshot("front_modeSelect_2");
}

TEST(ModeSelect, ASecondConfirmDuringTheSceneChangeDoesNothing) {
  FrontDoor f;
  open(f);
  f.tap(360, kConfirmY);
  f.run(50);
  // Holding the group keeps it alive, so a second group could not reuse its address and pass the
  // comparison below.
  auto loading = gameContext().loadingGrp.lock();
  ASSERT_TRUE(loading);
  gameContext().isInputEnable = true;  // even with the gate forced open
  f.tap(360, kConfirmY);
  f.run(50);
  EXPECT_EQ(gameContext().loadingGrp.lock(), loading);
  EXPECT_TRUE(f.runUntilScene("musicSelect"));
}

TEST(ModeSelect, KeysSelectTheNeighbourCardsAndEnterConfirms) {
  // One press reaches card 2. Three presses run into the end at card 3, whose confirm leads to
  // "credit". The left and right that follow step away and back, so both directions are used
  // before Enter.
  for (const auto& [rights, scene] :
       std::vector<std::pair<int, std::string>>{{1, "storyMode"}, {3, "credit"}}) {
    SCOPED_TRACE(scene);
    FrontDoor f;
    open(f);
    for (int i = 0; i < rights; ++i) {
      f.press("right");
      f.run(50);
    }
    f.press("left");
    f.run(50);
    f.press("right");
    f.run(400);
    if (rights == 3) f.screenshot("front_modeSelect_focus");
    f.press("return");
    EXPECT_TRUE(f.runUntilScene(scene));
  }
}

TEST(ModeSelect, FirstVisitShowsTheTutorialThenDownloadsTheFirstTrack) {
  if (!std::filesystem::exists(std::filesystem::path(LOOM_TEST_SERVER_ROOT) / "DataDownload"))
    GTEST_SKIP() << "no content";
  loom::test::ServerProcess server({"--root", LOOM_TEST_SERVER_ROOT});
  ASSERT_TRUE(server.ok()) << server.error();
  FrontDoor f;
  f.boot("title");
  gameContext().curLan = "en";
  // Set before the scene is entered, because the first visit fetches its track from this address.
  loom::resourceManager::setServerAddress(server.baseUrl());
  ASSERT_TRUE(f.enter("modeSelect"));
  ASSERT_TRUE(fronttest::findNode("sceneTutorial"));
  f.run(600);
  f.screenshot("front_modeSelect_tutorial");
  // Each of the five pages gets 1600 ms before Enter turns it. The dim must stay away on every
  // page: the download may start only after the tutorial has closed.
  for (int page = 1; page <= 5; ++page) {
    EXPECT_FALSE(gameContext().connectionDim.lock()) << page;
    f.run(1600);
    f.press("return");
  }
  // The tutorial closes, then the dim covers the download until it is done.
  bool dimSeen = false;
  // Stepping one frame at a time catches even a short-lived dim. Frames before it appears must not
  // end the loop, hence dimSeen; after that, the first frame without it does. The limit of 600
  // frames keeps a stuck download from hanging the test.
  for (int i = 0; i < 600; ++i) {
    f.h.runFrames(1);
    if (auto dim = gameContext().connectionDim.lock()) {
      EXPECT_FALSE(fronttest::findNode("sceneTutorial"));
      const auto texts = fronttest::textsUnder(dim);
      EXPECT_NE(std::find(texts.begin(), texts.end(), loom::kFirstStartText), texts.end());
      dimSeen = true;
    } else if (dimSeen) {
      break;
    }
  }
  EXPECT_TRUE(gameContext().isDocExists("sceneTutorial_modeSelect"));
  EXPECT_TRUE(dimSeen);
  f.run(1000);
  EXPECT_FALSE(gameContext().connectionDim.lock());
  EXPECT_TRUE(loom::resourceManager::isFileExists("startingpoint_J.jpg"));
  EXPECT_EQ(f.current(), "modeSelect");
  EXPECT_TRUE(gameContext().gateOpen());
  // The address outlives this test, while the server stops with it, so it is cleared here.
  loom::resourceManager::setServerAddress(std::nullopt);

  // A later visit shows neither.
  ASSERT_TRUE(f.enter("modeSelect"));
  f.run(1000);
  EXPECT_FALSE(fronttest::findNode("sceneTutorial"));
  EXPECT_FALSE(gameContext().connectionDim.lock());
}

TEST(ModeSelect, AFailedFirstStartDownloadReturnsToTheTitle) {
  FrontDoor f;
  f.boot("title");
  gameContext().curLan = "en";
  // Nothing listens on this port, so the connection fails and the error path runs without a
  // server.
  loom::resourceManager::setServerAddress("http://127.0.0.1:" +
                                          std::to_string(loom::test::closedPort()));
  ASSERT_TRUE(f.enter("modeSelect"));
  // The download begins only once the tutorial is through, so its five pages are turned first,
  // here by taps.
  for (int page = 1; page <= 5; ++page) {
    f.run(1600);
    f.tap(360, 925);
  }
  EXPECT_TRUE(f.runUntilScene("title", 10000));
  EXPECT_FALSE(gameContext().connectionDim.lock());
  loom::resourceManager::setServerAddress(std::nullopt);
}

}  // namespace
