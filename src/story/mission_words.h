// The mission condition words ("isCleared", "scoreOver30000", "rateOver97.00" …) and the
// mission check that turns a play's outcome into the three objective flags.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "play/play_data.h"

namespace loom::missionWords {

// What a word tests, once parsed.
enum class Test {
  IsCleared,
  IsFullCombo,
  IsPerfect,
  RateOver,
  ScoreOver,
  ComboOver,
  GaugeOver,
  BlueOver,
  BlueLess,
  WhiteOver,
  WhiteLess,
  YellowOver,
  YellowLess,
  RedOver,
  RedLess,
};

struct Word {
  Test test;
  double bound = 0;  // the number after the prefix; unused by the fixed words
};

// The parsed word, or nullopt for a word the check does not recognise (it adds no test): an
// unknown prefix, or a prefix without a whole decimal number after it.
std::optional<Word> parse(std::string_view word);

// The outcome a word is judged on (taken from the play record).
struct Outcome {
  bool isCleared = false;
  std::array<int, 4> judge{};  // BLUE, WHITE, YELLOW, RED
  double rate = 0;
  double score = 0;
  double maxCombo = 0;
  double gauge = 0;
};
Outcome outcomeOf(const PlayData& play);

// Whether a recognised word holds; bounds are inclusive both ways.
bool holds(const Word& word, const Outcome& outcome);

// Easy, normal, hard: all false for a play that was not cleared; otherwise an objective holds
// when every recognised word of its list holds.
std::array<bool, 3> check(const Outcome& outcome, const std::array<ConditionList, 3>& conditions);

}  // namespace loom::missionWords
