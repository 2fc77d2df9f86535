// `credit`: the staff roll over a starfield, with its own music, back to mode select at the
// roll's end or by the back button. Reaching the end stores "creditViewed".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/scenes.h"

namespace loom {

inline constexpr int kCreditChannel = 9;
inline constexpr double kCreditMusicDelayMs = 2500;
inline constexpr float kCreditVolume = 0.2f;
inline constexpr double kRollStartY = 1200;
inline constexpr double kRollSpeed = 0.7;  // units per frame
inline constexpr double kCreditBackX = 105;
inline constexpr double kCreditBackY = 75;  // top left, clear of the roll's long lines

// One laid-out line of the roll: its text (headings without the "#") and its y in the roll.
struct RollLine {
  std::string text;
  bool heading;
  double y;
  double separatorY;  // headings only
};
struct RollLayout {
  std::vector<RollLine> lines;
  double height = 0;
};
// Top-down from 0: a heading adds 60, is drawn, adds 30, gets a separator, adds 30; a name is
// drawn and adds 40.
RollLayout layoutRoll(const std::vector<std::string>& entries);

std::unique_ptr<engine::Scene> makeCreditScene();

}  // namespace loom
