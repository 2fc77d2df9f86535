// Music select's option menu opens the rankings window by tap and the name window by keys;
// each closes on Escape and leaves the list responsive.
#include <gtest/gtest.h>

#include "app/boot.h"
#include "app/game_context.h"
#include "net/rankings.h"
#include "scenes/music_select_fixture.h"

namespace {

using loom::gameContext;
using mstest::MusicSelectTest;

class MusicSelectRanks : public MusicSelectTest {
 protected:
  void openOnFirst() {
    open();
    run(200);
    ASSERT_TRUE(asked());
    answer(true);
    run(1500);
    ASSERT_EQ(selected(), "first");
  }
  void closedBackToTheList(const char* window) {
    press("escape");
    run(1000);
    EXPECT_FALSE(named(window)) << window;
    EXPECT_EQ(gameContext().sceneDepth, 1) << window;
    EXPECT_FALSE(gameContext().isOptionWindowOpened) << window;
    EXPECT_TRUE(gameContext().gateOpen()) << window;
  }
};

TEST_F(MusicSelectRanks, TheMenuOpensTheRankingsAndNameWindowsAndEscapeClosesThem) {
  openOnFirst();
  press("tab");
  run(700);
  auto item = named("menu_setting_rankings");
  ASSERT_TRUE(item);
  tapNode(item->children.at(0));
  run(400);
  ASSERT_TRUE(named("rankWindow"));
  EXPECT_TRUE(named("rankWindowChart"));
  closedBackToTheList("rankWindow");

  press("tab");
  run(700);
  for (int i = 0; i < 5; ++i) press("up");  // the items stand above the option button
  press("return");
  run(400);
  ASSERT_TRUE(named("nameWindow"));
  press("q");  // typed, not taken by the list or the menu
  EXPECT_EQ(named("nameField")->text.text, loom::rankings().name() + "q_");
  closedBackToTheList("nameWindow");
  press("down");  // the list hears keys again: the next track asks for its files
  run(300);
  EXPECT_TRUE(asked());
}

}  // namespace
