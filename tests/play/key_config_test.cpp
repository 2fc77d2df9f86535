/*
 * Pins the default keys: which lane a key name plays, which action a key press causes, and how the
 * speed keys change the factor. Key names are plain strings, and the same press can mean different
 * things in a player's build and in the simulator. The speed function changes the caller's factor
 * in place and returns the message to show.
 */
#include "play/key_config.h"

#include <gtest/gtest.h>

namespace loom {
namespace {

// The lookup reads the current key table, so this holds only while the defaults are in force; a
// test that sets other bindings must put them back.
TEST(KeyConfig, LaneKeys) {
  struct Case {
    const char* key;
    std::optional<int> lane;
  };
  // From left to right s d f j k l give lanes 1, 5, 2, 3, 6, 4. Names are matched by exact case,
  // so "D" has no lane.
  for (const Case c : {Case{"s", 1}, Case{"d", 5}, Case{"f", 2}, Case{"j", 3}, Case{"k", 6},
                       Case{"l", 4}, Case{"space", 7}, Case{"q", std::nullopt},
                       Case{"f2", std::nullopt}, Case{"D", std::nullopt}, Case{"", std::nullopt}}) {
    EXPECT_EQ(laneForKey(c.key), c.lane) << c.key;
  }
  // Checked while compiling, so the default lookup must stay usable in constant expressions.
  static_assert(defaultKeyFor("GATE") == "space");
  EXPECT_EQ(laneKeyOrder[0].entry, "STREAM_1");
  EXPECT_EQ(laneKeyOrder[6].entry, "GATE");
}

// The forced ends and autoplay are the simulator's; a player's Escape pauses.
TEST(KeyConfig, KeyDownActionsInAPlayersBuildAndInTheSimulator) {
  struct Case {
    const char* key;
    KeyAction player, simulator;
  };
  const Case cases[] = {
      {"q", KeyAction::Pause, KeyAction::Pause},
      {"d", KeyAction::Lane, KeyAction::Lane},
      {"space", KeyAction::Lane, KeyAction::Lane},
      {"1", KeyAction::SpeedFactorUp, KeyAction::SpeedFactorUp},
      {"2", KeyAction::SpeedFactorDown, KeyAction::SpeedFactorDown},
      {"3", KeyAction::SpeedFactorReset, KeyAction::SpeedFactorReset},
      {"escape", KeyAction::Pause, KeyAction::ForceClear},
      {"f10", KeyAction::None, KeyAction::ForceFail},
      {"f2", KeyAction::None, KeyAction::ToggleAutoPlay},
      {"f4", KeyAction::ToggleClapSound, KeyAction::ToggleClapSound},
      {"f3", KeyAction::None, KeyAction::None},
      {"f5", KeyAction::None, KeyAction::None},
      {"x", KeyAction::None, KeyAction::None},
  };
  for (const Case& c : cases) {
    // The second argument is false for a player's build and true for the simulator.
    EXPECT_EQ(keyDownAction(c.key, false), c.player) << c.key;
    EXPECT_EQ(keyDownAction(c.key, true), c.simulator) << c.key;
  }
}

TEST(KeyConfig, SpeedFactorHasNoLimits) {
  int factor = 100;
  EXPECT_EQ(applySpeedFactorKey(KeyAction::SpeedFactorUp, factor),
            "Speed Factor increased 5% (105%)");
  EXPECT_EQ(applySpeedFactorKey(KeyAction::SpeedFactorReset, factor), "Speed Factor reset (100%)");
  std::string last;
  // 21 steps of 5 take 100 down to -5, past zero, which a clamp would prevent.
  for (int i = 0; i < 21; ++i) last = applySpeedFactorKey(KeyAction::SpeedFactorDown, factor);
  EXPECT_EQ(factor, -5);
  EXPECT_EQ(last, "Speed Factor decreased 5% (-5%)");
  // An action that is not a speed key gives an empty message and leaves the factor alone.
  EXPECT_EQ(applySpeedFactorKey(KeyAction::Lane, factor), "");
  EXPECT_EQ(factor, -5);
}

}  // namespace
}  // namespace loom
