// `achievements`: the game's achievements, their conditions, the record of which are earned,
// and the notification when one is earned. The result screen runs every check once per result.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "play/play_data.h"

namespace loom::achievements {

// The table of earned flags (hash → true), created on the first earning.
inline constexpr const char* kTableName =
    "0BE3A584F596BEA33AE530AD24FDF387D3F62717082CDE650CCED4F159D7580F";

// What a check is given: the play record, when there is one.
struct Param {
  const PlayData* playData = nullptr;
};

struct Names {
  std::string kr, jp, en, id;
  // The name in `lan`; Korean for any other language.
  const std::string& in(std::string_view lan) const;
};

struct Achievement {
  int index = 0;
  Names name;
  std::string hash;  // "hash_for_this_achievement_" + its key number
  std::function<bool(const Param&)> condition;

  // Earns the achievement when its condition holds and it is not yet earned.
  void clearCheck(const Param& param = {}) const;
};

// Each definition under "al_" + its index.
const std::map<std::string, Achievement, std::less<>>& registry();
// The indices in definition order (the order of the checks).
const std::vector<int>& index();
// The definition of an index, or null.
const Achievement* find(int index);

// True when the table exists and holds true for `hash`.
bool checkClear(const std::string& hash);
// Earns achievement `index`: sets its flag and saves the table, then announces it with a
// notification. A table that cannot be written is logged and nothing is announced; a damaged one
// is moved aside first.
void clearAchievement(int index);
// clearCheck of every achievement, in list order.
void checkAll(const Param& param);

// A counter as the checks read it: absent or not a number counts as 0.
std::int64_t counter(std::string_view name);
// One more play has reached its result: "playCount" + 1 and "accumulateScore" + its score.
void countPlay(const PlayData& playData);

}  // namespace loom::achievements
