#include "play/key_config.h"

#include <gtest/gtest.h>

namespace loom {
namespace {

TEST(KeyConfig, LaneKeys) {
  struct Case {
    const char* key;
    std::optional<int> lane;
  };
  for (const Case c : {Case{"s", 5}, Case{"d", 1}, Case{"f", 2}, Case{"j", 3}, Case{"k", 4},
                       Case{"l", 6}, Case{"space", 7}, Case{"q", std::nullopt},
                       Case{"f2", std::nullopt}, Case{"D", std::nullopt}, Case{"", std::nullopt}}) {
    EXPECT_EQ(laneForKey(c.key), c.lane) << c.key;
  }
  static_assert(defaultKeyFor("GATE") == "space");
  EXPECT_EQ(laneKeyOrder[0].entry, "STREAM_1");
  EXPECT_EQ(laneKeyOrder[6].entry, "GATE");
}

TEST(KeyConfig, KeyDownActions) {
  struct Case {
    const char* key;
    KeyAction action;
  };
  const Case cases[] = {
      {"q", KeyAction::Pause},           {"d", KeyAction::Lane},
      {"space", KeyAction::Lane},        {"1", KeyAction::SpeedFactorUp},
      {"2", KeyAction::SpeedFactorDown}, {"3", KeyAction::SpeedFactorReset},
      {"escape", KeyAction::ForceClear}, {"f10", KeyAction::ForceFail},
      {"f2", KeyAction::ToggleAutoPlay}, {"f4", KeyAction::ToggleClapSound},
      {"f3", KeyAction::None},           {"f5", KeyAction::None},
      {"f6", KeyAction::None},           {"x", KeyAction::None},
  };
  for (const Case& c : cases) EXPECT_EQ(keyDownAction(c.key), c.action) << c.key;
}

TEST(KeyConfig, SpeedFactorHasNoLimits) {
  int factor = 100;
  EXPECT_EQ(applySpeedFactorKey(KeyAction::SpeedFactorUp, factor),
            "Speed Factor increased 5% (105%)");
  EXPECT_EQ(applySpeedFactorKey(KeyAction::SpeedFactorReset, factor), "Speed Factor reset (100%)");
  std::string last;
  for (int i = 0; i < 21; ++i) last = applySpeedFactorKey(KeyAction::SpeedFactorDown, factor);
  EXPECT_EQ(factor, -5);
  EXPECT_EQ(last, "Speed Factor decreased 5% (-5%)");
  EXPECT_EQ(applySpeedFactorKey(KeyAction::Lane, factor), "");
  EXPECT_EQ(factor, -5);
}

}  // namespace
}  // namespace loom
