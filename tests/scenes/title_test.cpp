// The logo and the title on the headless backend: timings, the start symbol's gate, the
// version check's roads, and the update and offline popups.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/boot.h"
#include "app/game_context.h"
#include "build_settings.h"
#include "content/text_table.h"
#include "net/station.h"
#include "scenes/front_door_fixture.h"
#include "scenes/title_scene.h"
#include "support/http_polling.h"

namespace {

using fronttest::FrontDoor;
using loom::gameContext;

// Taps the start symbol once the title's gate is open and waits for the check's outcome.
void start(FrontDoor& f) {
  f.run(2100);
  f.tap(loom::kTitleStartX, loom::kTitleStartY);
  f.run(100);
}

TEST(Logo, StandsThreeSecondsThenCallsTheTitle) {
  FrontDoor f;
  f.boot("logo");
  f.run(500);
  EXPECT_FALSE(gameContext().gateOpen());
  f.screenshot("front_logo");
  f.run(2400);
  EXPECT_EQ(f.current(), "logo");
  EXPECT_FALSE(gameContext().loadingGrp.lock());
  f.run(200);
  EXPECT_TRUE(gameContext().loadingGrp.lock());  // the title is on its way
  EXPECT_TRUE(f.runUntilScene("title", 5000));
}

// Under the English caption, the player's language; Korean and Japanese by turns before one is
// chosen.
TEST(Title, TheSecondCaptionIsInThePlayersLanguage) {
  struct Case {
    const char* lan;
    std::vector<std::string> seen;  // the second caption of two rounds
  };
  const Case cases[] = {{"", {"caption_kr", "caption_jp"}},
                        {"jp", {"caption_jp", "caption_jp"}},
                        {"kr", {"caption_kr", "caption_kr"}},
                        {"en", {"", ""}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lan);
    FrontDoor f;
    f.boot("logo");
    gameContext().curLan = std::string(c.lan);
    if (gameContext().curLan->empty()) gameContext().curLan.reset();
    ASSERT_TRUE(f.runUntilScene("title"));
    f.run(4000 + 500 + 1100);  // the first round: English, then the second caption
    for (const std::string& expected : c.seen) {
      std::string shown;
      for (const char* name : {"caption_kr", "caption_jp"})
        if (auto n = fronttest::findNode(name); n && n->alpha > 0.9) shown = name;
      EXPECT_EQ(shown, expected);
      auto en = fronttest::findNode("caption_en");
      ASSERT_TRUE(en);
      EXPECT_GT(en->alpha, 0.9);
      if (expected == "caption_jp") {
        EXPECT_EQ(fronttest::textsUnder(fronttest::findNode("caption_jp")).back(),
                  "画面をタッチしてください");
      }
      f.run(4000);
    }
    if (std::string(c.lan) == "jp") f.screenshot("front_title_jp");
  }
}

TEST(Title, EqualVersionPassesAndAFirstStartGoesToTheLanguageEvenWithTheTutorialMarker) {
  FrontDoor f;
  f.boot("title");
  gameContext().createDocFile("tutorial");
  start(f);
  EXPECT_TRUE(f.runUntilScene("lanSelect"));
  EXPECT_TRUE(f.server.logged("USER LOGGED IN"));
  EXPECT_EQ(f.server.versionAsks, 1);
}

TEST(Title, StoredLanguageLeadsToTheTutorialOrModeSelect) {
  for (bool marker : {false, true}) {
    SCOPED_TRACE(marker);
    FrontDoor f;
    f.boot("title");
    gameContext().setSettingValue("language", "en");
    gameContext().curLan = "en";
    if (marker) gameContext().createDocFile("tutorial");
    f.server.version = 1000;  // an older server passes too
    start(f);
    EXPECT_TRUE(f.runUntilScene(marker ? "modeSelect" : "story.tutorial.tutorial"));
  }
}

TEST(Title, StartIgnoresTapsDuringTheFirstTwoSecondsAndASecondTap) {
  for (bool byKey : {false, true}) {
    SCOPED_TRACE(byKey);
    FrontDoor f;
    f.boot("title");
    auto hit = [&] {
      if (byKey)
        f.press("return");
      else
        f.tap(loom::kTitleStartX, loom::kTitleStartY);
    };
    f.run(1900);
    hit();
    f.run(300);
    EXPECT_EQ(f.server.versionAsks, 0);
    hit();
    f.run(20);
    hit();
    EXPECT_TRUE(f.runUntilScene("lanSelect"));
    EXPECT_EQ(f.server.versionAsks, 1);
  }
}

TEST(Title, NewerVersionShowsTheUpdatePopupWhoseButtonOpensTheStoreAndExits) {
  FrontDoor f;
  f.boot("title");
  gameContext().curLan = "en";
  f.server.version = 1015;
  start(f);
  f.run(1000);
  auto popup = fronttest::popupShown();
  ASSERT_TRUE(popup);
  const std::string detail =
      loom::tsvParser::getString("system_versionCheck_detail", "en").value_or("?");
  const auto texts = fronttest::textsUnder(popup);
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Update Available");
  // The box may break long lines further; the words and the two spaces are the body's.
  auto flat = [](std::string t) {
    std::replace(t.begin(), t.end(), '\n', ' ');
    return t;
  };
  EXPECT_EQ(flat(texts[1]), flat(detail + "\nCurrent 1014 /  Latest 1015"));
  EXPECT_EQ(loom::updatePopupBody("Detail", 1014, 1015), "Detail\nCurrent 1014 /  Latest 1015");
  EXPECT_FALSE(f.server.logged("USER LOGGED IN"));
  f.screenshot("front_title_update");
  // Nothing else leaves this popup: the start symbol under it is dead.
  f.tap(loom::kTitleStartX, loom::kTitleStartY);
  f.run(3000);
  EXPECT_EQ(f.current(), "title");
  EXPECT_FALSE(f.h.engine().quitRequested());
  f.press("return");  // the button, by key
  f.run(1000);
  EXPECT_EQ(f.openedUrls, std::vector<std::string>{build_settings::kStoreUrl});
  EXPECT_TRUE(f.h.engine().quitRequested());
}

// On a first start no language is chosen yet: the update popup is in English, not in the text
// table's first language; once one is chosen, in that one.
TEST(Title, TheUpdatePopupBeforeALanguageIsChosenIsInEnglish) {
  const struct {
    std::optional<std::string> lan;
    std::string in;
  } cases[] = {{std::nullopt, "en"}, {"jp", "jp"}, {"kr", "kr"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    FrontDoor f;
    f.boot("title");
    gameContext().curLan = c.lan;
    f.server.version = 1015;
    start(f);
    f.run(1000);
    auto popup = fronttest::popupShown();
    ASSERT_TRUE(popup);
    const auto texts = fronttest::textsUnder(popup);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], loom::tsvParser::getString("system_versionCheck_title", c.in));
    const std::string firstLine =
        loom::tsvParser::getString("system_versionCheck_detail", c.in).value_or("?");
    EXPECT_EQ(texts[1].substr(0, 6), firstLine.substr(0, 6));
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts.back(), loom::tsvParser::getString("popup_defaultYes", c.in));  // the button
  }
}

TEST(Title, NoAnswerShowsTheOfflinePopupAndItsButtonEndsTheLoop) {
  FrontDoor f;
  f.boot("title", loom::test::closedPort());
  start(f);
  f.run(1000);
  auto popup = fronttest::popupShown();
  ASSERT_TRUE(popup);
  const auto texts = fronttest::textsUnder(popup);
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[0], "SERVER OFFLINED");
  EXPECT_EQ(texts[1], "We're sorry, the server is currently offlined.\nPlease visit @TenvraLoom.");
  EXPECT_EQ(texts.back(), "OK");  // no language chosen yet: English, as its words
  f.screenshot("front_title_offline");
  f.tap(360, 835);
  // The loop ends by itself once the box has closed.
  EXPECT_EQ(f.h.engine().run(600), 0);
  EXPECT_TRUE(f.h.engine().quitRequested());
  EXPECT_TRUE(f.openedUrls.empty());
}

// In a browser the page cannot end itself: the same popup's button goes on without the server,
// so a player offline still reaches the tracks the browser kept.
TEST(Title, WhereTheGameCannotExitTheOfflinePopupGoesOnWithoutTheServer) {
  FrontDoor f;
  f.h.engine().platform().canExit = false;
  f.boot("title", loom::test::closedPort());
  start(f);
  f.run(1000);
  auto popup = fronttest::popupShown();
  ASSERT_TRUE(popup);
  EXPECT_EQ(fronttest::textsUnder(popup)[0], "SERVER OFFLINED");
  f.tap(360, 835);
  EXPECT_TRUE(f.runUntilScene("lanSelect"));
  EXPECT_FALSE(f.h.engine().quitRequested());
}

TEST(Title, ASilentServerShowsTheOfflinePopupAfterFiveSecondsOfGameClock) {
  FrontDoor f;
  f.server.silent = true;
  f.boot("title");
  loom::station().setTimeout(60000);  // only the game clock's time-out can end the wait
  f.run(2100);
  f.tap(loom::kTitleStartX, loom::kTitleStartY);
  const double tapped = f.h.now();
  f.h.runUntil(tapped + 4950);
  EXPECT_FALSE(fronttest::popupShown());
  f.h.runUntil(tapped + 5050);
  auto popup = fronttest::popupShown();
  ASSERT_TRUE(popup);
  EXPECT_EQ(fronttest::textsUnder(popup)[0], "SERVER OFFLINED");
  EXPECT_EQ(f.current(), "title");
  EXPECT_EQ(f.server.versionAsks, 1);
  f.server.http.reset();
}

TEST(Title, PlanetsOrbitWithTheirSpeedsAndRadii) {
  FrontDoor f;
  f.boot("title");
  f.run(7000);
  const double t = f.h.now();
  const double w[4] = {0.00025, -0.0002, 0.0001, -0.0002}, r[4] = {235, 330, 435, 435};
  for (int k = 0; k < 4; ++k) {
    auto planet = fronttest::findNode("planet_" + std::to_string(k + 1));
    ASSERT_TRUE(planet);
    EXPECT_NEAR(planet->x, 360 + std::sin(t * w[k]) * r[k], 1e-6);
    EXPECT_NEAR(planet->y, 600 + std::cos(t * w[k]) * r[k], 1e-6);
    EXPECT_DOUBLE_EQ(planet->alpha, 1);
  }
  f.screenshot("front_title");
}

}  // namespace
