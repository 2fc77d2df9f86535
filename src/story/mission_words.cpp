/*
 * Turns condition words into tests and judges a play by them. parse() looks a word up in two
 * tables and gives a test with its bound, outcomeOf() flattens the optional fields of the play
 * data into plain numbers, and holds() compares the two. check() runs parse() and holds() over the
 * three word lists. Nothing is kept between calls.
 */
#include "story/mission_words.h"

#include <charconv>
#include <cstdlib>
#include <utility>

namespace loom::missionWords {
namespace {

constexpr std::pair<std::string_view, Test> kFixed[] = {
    {"isCleared", Test::IsCleared},
    {"isFullCombo", Test::IsFullCombo},
    {"isPerfect", Test::IsPerfect},
};

// parse() stops at the first prefix that matches, even if the number after it is bad. No prefix
// here begins another; a new one that does would have to stand before the shorter one.
constexpr std::pair<std::string_view, Test> kPrefixed[] = {
    {"rateOver", Test::RateOver},     {"scoreOver", Test::ScoreOver},
    {"comboOver", Test::ComboOver},   {"gaugeOver", Test::GaugeOver},
    {"blueOver", Test::BlueOver},     {"blueLess", Test::BlueLess},
    {"whiteOver", Test::WhiteOver},   {"whiteLess", Test::WhiteLess},
    {"yellowOver", Test::YellowOver}, {"yellowLess", Test::YellowLess},
    {"redOver", Test::RedOver},       {"redLess", Test::RedLess},
};

// A plain decimal number: digits with at most one point, nothing else.
std::optional<double> decimal(std::string_view text) {
  bool digit = false, point = false;
  for (char c : text) {
    if (c >= '0' && c <= '9')
      digit = true;
    else if (c == '.' && !point)
      point = true;
    else
      return std::nullopt;
  }
  // Turns down an empty text and a lone point, which strtod would read as 0. Signs and exponents
  // were already refused above, so "-5" and "1e3" give nullopt.
  if (!digit) return std::nullopt;
  return std::strtod(std::string(text).c_str(), nullptr);
}

double numberOf(const std::optional<std::string>& text) {
  if (!text) return 0;
  return std::strtod(text->c_str(), nullptr);
}

}  // namespace

std::optional<Word> parse(std::string_view word) {
  for (const auto& [name, test] : kFixed)
    if (word == name) return Word{test};
  for (const auto& [prefix, test] : kPrefixed)
    if (word.starts_with(prefix)) {
      // "scoreOver30000" leaves "30000" and gives the bound 30000; a bare "scoreOver" leaves an
      // empty text and is not recognised.
      auto n = decimal(word.substr(prefix.size()));
      if (!n) return std::nullopt;
      return Word{test, *n};
    }
  return std::nullopt;
}

Outcome outcomeOf(const PlayData& play) {
  Outcome o;
  o.isCleared = play.isCleared.value_or(false);
  // The play data counts its judges from 1, the outcome from 0: entry 1 becomes slot 0, blue.
  if (play.judge)
    for (int g = 0; g < 4; ++g) o.judge[static_cast<size_t>(g)] = (*play.judge)[g + 1];
  o.rate = numberOf(play.rate);
  o.score = play.score.value_or(0);
  o.maxCombo = play.maxCombo.value_or(0);
  o.gauge = play.gauge.value_or(0);
  return o;
}

bool holds(const Word& w, const Outcome& o) {
  const double blue = o.judge[0], white = o.judge[1], yellow = o.judge[2], red = o.judge[3];
  switch (w.test) {
    case Test::IsCleared:
      return o.isCleared;
    case Test::IsFullCombo:
      return red == 0;
    case Test::IsPerfect:
      // True when white, yellow and red are all 0: with 500 blue and 1 white, 500 is compared with
      // 501 and fails. A play without judge counts has four zeros and passes.
      return blue == blue + white + yellow + red;
    case Test::RateOver:
      return w.bound <= o.rate;
    case Test::ScoreOver:
      return w.bound <= o.score;
    case Test::ComboOver:
      return w.bound <= o.maxCombo;
    case Test::GaugeOver:
      return w.bound <= o.gauge;
    case Test::BlueOver:
      return w.bound <= blue;
    case Test::BlueLess:
      return blue <= w.bound;
    case Test::WhiteOver:
      return w.bound <= white;
    case Test::WhiteLess:
      return white <= w.bound;
    case Test::YellowOver:
      return w.bound <= yellow;
    case Test::YellowLess:
      return yellow <= w.bound;
    case Test::RedOver:
      return w.bound <= red;
    case Test::RedLess:
      return red <= w.bound;
  }
  return false;
}

std::array<bool, 3> check(const Outcome& outcome, const std::array<ConditionList, 3>& conditions) {
  std::array<bool, 3> flags{};
  if (!outcome.isCleared) return flags;
  for (size_t i = 0; i < 3; ++i) {
    // Starts as met and is only ever lowered, so one failing word is enough. A score of 29999
    // fails "scoreOver30000", while 30000 holds.
    flags[i] = true;
    for (const auto& text : conditions[i])
      if (auto w = parse(text); w && !holds(*w, outcome)) flags[i] = false;
  }
  return flags;
}

}  // namespace loom::missionWords
