// What the result screen does after a story mission play: judge the objectives, store the newly
// met ones, lay one card per newly met objective over the result screen, or one that says the
// mission failed.
#pragma once

#include <array>
#include <string>

#include "engine/node.h"

namespace loom::missionOutcome {

// Centre y of the m-th card (from 1) of n.
constexpr double cardY(int n, int m) {
  return 600 - (n - 1) * 115.0 + (m - 1) * 250.0;
}

// The stored status with the newly met objectives added ("101" + normal → "111").
std::string mergedStatus(const std::array<bool, 3>& before, const std::array<bool, 3>& now);

// Runs the outcome of the play in `playData` for the mission in `mission`, cleared or not; true
// when the mission passed (some objective holds, newly met or not). The cards of newly met
// objectives, or the card that says the mission failed and what to try, go into `resultView`.
bool run(const engine::NodePtr& resultView);

}  // namespace loom::missionOutcome
