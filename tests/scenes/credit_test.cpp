// The credits on the headless backend: the roll's layout, its end, the back button and music.
#include <gtest/gtest.h>

#include "app/game_context.h"
#include "scenes/credit_scene.h"
#include "scenes/credits_list.h"
#include "scenes/front_door_fixture.h"

namespace {

using fronttest::FrontDoor;
using loom::gameContext;

// Each heading sits 60 below the point reached so far, its separator 30 under it and the first
// name another 30 down; each name then takes 40. So "Jun" at 160 leaves the roll at 200, "Music"
// lands at 260, "Mira" at 320, and the height closes 40 later at 360.
TEST(CreditRoll, HeadingsLoseTheirHashAndTheLayoutAddsSixtyThirtyThirtyAndForty) {
  const auto layout = loom::layoutRoll({"#Producer", "Hana", "Jun", "#Music", "Mira"});
  ASSERT_EQ(layout.lines.size(), 5u);
  EXPECT_EQ(layout.lines[0].text, "Producer");
  EXPECT_TRUE(layout.lines[0].heading);
  EXPECT_DOUBLE_EQ(layout.lines[0].y, 60);
  EXPECT_DOUBLE_EQ(layout.lines[0].separatorY, 90);
  EXPECT_DOUBLE_EQ(layout.lines[1].y, 120);
  EXPECT_FALSE(layout.lines[1].heading);
  EXPECT_DOUBLE_EQ(layout.lines[2].y, 160);
  EXPECT_DOUBLE_EQ(layout.lines[3].y, 260);
  EXPECT_EQ(layout.lines[3].text, "Music");
  EXPECT_DOUBLE_EQ(layout.lines[4].y, 320);
  EXPECT_DOUBLE_EQ(layout.height, 360);
}

TEST(CreditRoll, TheShippedListHasThirtyFourEntriesAndThirteenHeadings) {
  const auto& list = loom::creditsList();
  EXPECT_EQ(list.size(), 34u);
  EXPECT_EQ(std::count_if(list.begin(), list.end(),
                          [](const std::string& e) { return !e.empty() && e[0] == '#'; }),
            13);
  EXPECT_EQ(list.front()[0], '#');  // every name stands under a heading
}

TEST(Credit, MusicStartsAfterTwoAndAHalfSecondsOnChannelNineAtAFifth) {
  FrontDoor f;
  f.boot("credit");
  auto& audio = f.h.engine().audio();
  // The two checks at 2400 and 2600 ms bracket the 2500 ms start, leaving 100 ms on either side
  // for frame rounding.
  f.run(2400);
  EXPECT_FALSE(audio.isPlaying(loom::kCreditChannel));
  f.run(200);
  EXPECT_TRUE(audio.isPlaying(loom::kCreditChannel));
  EXPECT_FLOAT_EQ(audio.volume(loom::kCreditChannel), loom::kCreditVolume);
}

TEST(Credit, BackDuringTheRollFadesOutAndReturnsToModeSelect1500MsLater) {
  for (bool byKey : {false, true}) {
    SCOPED_TRACE(byKey);
    FrontDoor f;
    f.boot("credit");
    f.run(9000);
    auto roll = fronttest::findNode("roll");
    ASSERT_TRUE(roll);
    // The position is tied to the frame count, not to elapsed milliseconds; a tolerance of 2
    // allows just under three frames of 0.7.
    EXPECT_NEAR(roll->y, loom::kRollStartY - 0.7 * f.h.engine().frameNumber(), 2);
    if (!byKey) f.screenshot("front_credit_roll");
    const auto texts = fronttest::textsUnder(roll);
    ASSERT_EQ(texts.size(), 34u);
    EXPECT_EQ(texts[0], "Producer");
    if (byKey)
      f.press("escape");
    else
      f.tap(loom::kCreditBackX, loom::kCreditBackY);
    // Checked 1400 and 1600 ms after the input: the scene change shows first as a live loading
    // group, which loadingGrp only holds weakly, so lock() is empty until then.
    f.run(1400);
    EXPECT_EQ(f.current(), "credit");
    EXPECT_FALSE(gameContext().loadingGrp.lock());
    f.run(200);
    EXPECT_TRUE(gameContext().loadingGrp.lock());
    EXPECT_FALSE(f.h.engine().audio().isPlaying(loom::kCreditChannel));
    EXPECT_TRUE(f.runUntilScene("modeSelect"));
    // Leaving early must not count as having seen the credits; that is stored when the roll
    // reaches its end.
    EXPECT_FALSE(gameContext().getSettingValue("creditViewed")->get<bool>());
  }
}

TEST(Credit, TheRollsEndStoresCreditViewedAndReturnsFiveSecondsLater) {
  FrontDoor f;
  f.boot("credit");
  const double height = loom::layoutRoll(loom::creditsList()).height;
  // The roll rises 0.7 a frame from 1200 until its end passes the middle.
  const double endFrame = std::ceil((loom::kRollStartY + height - 640) / loom::kRollSpeed);
  // With 13 headings at 120 and 21 names at 40 the height is 2400, so the end falls at (1200 +
  // 2400 - 640) / 0.7, rounded up to frame 4229, about 70 seconds in.
  const double endMs = endFrame * engine::kFrameMs;
  f.run(endMs - 200);
  EXPECT_FALSE(gameContext().getSettingValue("creditViewed")->get<bool>());
  EXPECT_TRUE(gameContext().gateOpen());
  f.run(300);
  EXPECT_TRUE(gameContext().getSettingValue("creditViewed")->get<bool>());
  EXPECT_FALSE(gameContext().gateOpen());
  // The tap comes about 100 ms after the end. A second ending through the back button would bring
  // the loading group 1500 ms later, well before the check at 4800 ms that still expects none.
  f.tap(loom::kCreditBackX, loom::kCreditBackY);  // the gate is closed: no second ending
  f.run(1200);
  f.screenshot("front_credit_closing");
  f.run(3500);
  EXPECT_FALSE(gameContext().loadingGrp.lock());
  f.run(300);  // 5000 ms after the end
  EXPECT_TRUE(gameContext().loadingGrp.lock());
  EXPECT_TRUE(f.runUntilScene("modeSelect"));
}

}  // namespace
