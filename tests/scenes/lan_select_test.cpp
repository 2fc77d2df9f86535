// The language choice on the headless backend, by taps and by keys.
#include <gtest/gtest.h>

#include "app/game_context.h"
#include "scenes/front_door_fixture.h"
#include "scenes/lan_select_scene.h"

namespace {

using fronttest::FrontDoor;
using loom::gameContext;

double itemY(int k) {
  return loom::kLanItemTopY + 200.0 * k;
}

TEST(LanSelect, ShowsTheThreeCaptionsInOrder) {
  FrontDoor f;
  f.boot("lanSelect");
  f.run(1600);
  const auto texts = fronttest::textsUnder(fronttest::findNode("lanSelect"));
  EXPECT_EQ(texts, (std::vector<std::string>{"한국어로 여행합니다.", "日本語で旅行します。",
                                             "Traveling space in English."}));
  for (int k = 0; k < 3; ++k) {
    auto item = fronttest::findNode(std::string("lan_") + loom::kLanguageItems[k].code);
    ASSERT_TRUE(item);
    EXPECT_DOUBLE_EQ(item->y, itemY(k));
    EXPECT_DOUBLE_EQ(item->alpha, 1);
  }
  f.screenshot("front_lanSelect");
}

TEST(LanSelect, ATapDuringTheFirstTwoSecondsDoesNothingAndTheChoiceIsStoredOnce) {
  FrontDoor f;
  f.boot("lanSelect");
  f.run(1500);
  // Input is queued 1 ms ahead, so this tap lands at about 1501 ms and is still ignored at 1800;
  // the next one, at about 2101, is past the two seconds.
  f.tap(360, itemY(1));
  f.run(300);
  EXPECT_FALSE(gameContext().curLan);
  EXPECT_FALSE(gameContext().getSettingValue("language")->is_string());
  f.run(300);
  f.tap(360, itemY(1));
  f.run(50);
  // Aimed at the third item, so if it were accepted the language would turn from "jp" to "en"; the
  // check after the scene change rules out a late effect too.
  f.tap(360, itemY(2));  // a second tap after the choice
  f.run(50);
  EXPECT_EQ(gameContext().curLan, "jp");
  EXPECT_EQ(*gameContext().getSettingValue("language"), "jp");
  EXPECT_TRUE(f.runUntilScene("story.tutorial.tutorial"));
  EXPECT_EQ(gameContext().curLan, "jp");
}

TEST(LanSelect, KeysStartOnTheFirstItemMoveOverTheItemsAndEnterChooses) {
  for (bool marker : {false, true}) {
    SCOPED_TRACE(marker);
    FrontDoor f;
    f.boot("lanSelect");
    // The marker file decides where the choice leads: modeSelect when it exists, the tutorial
    // story when it does not.
    if (marker) gameContext().createDocFile("tutorial");
    f.run(1000);
    f.press("return");  // gate closed: nothing
    f.run(1100);
    EXPECT_FALSE(gameContext().curLan);
    if (!marker) {
      f.press("return");  // the focus starts on the first item
      f.run(50);
      EXPECT_EQ(gameContext().curLan, "kr");
      EXPECT_TRUE(f.runUntilScene("story.tutorial.tutorial"));
      continue;
    }
    // Each press gets its own 50 ms, as presses queued without running would share one timestamp.
    // The focus goes from item 0 to 1 to 2.
    f.press("down");
    f.run(50);
    f.screenshot("front_lanSelect_focus");
    f.press("down");
    f.run(50);
    // If the focus wrapped round to the first item, return would choose "kr" instead of the
    // expected "en".
    f.press("down");  // past the last item stays there
    f.run(50);
    f.press("return");
    f.run(50);
    EXPECT_EQ(gameContext().curLan, "en");
    EXPECT_TRUE(f.runUntilScene("modeSelect"));
  }
}

}  // namespace
