// Condition words at their bounds, the mission check, and the merged objective status.
#include <gtest/gtest.h>

#include "story/mission_outcome.h"
#include "story/mission_words.h"

namespace {

namespace mw = loom::missionWords;

// The four counts are blue, white, yellow and red, in that order. The defaults describe an
// ordinary cleared play, so a case has to spell out only the values its word looks at.
mw::Outcome outcome(std::array<int, 4> judge, double rate = 95, double score = 30000,
                    double combo = 100, double gauge = 80) {
  return {.isCleared = true,
          .judge = judge,
          .rate = rate,
          .score = score,
          .maxCombo = combo,
          .gauge = gauge};
}

TEST(MissionWords, BoundsAreInclusiveAndUnknownWordsAddNoTest) {
  struct Case {
    const char* word;
    mw::Outcome o;
    bool holds;
  };
  // Pairs of rows sit on a bound and just beyond it, as with 30000 and 29999: both Over and Less
  // accept the bound itself. A full combo allows white and yellow but no red, while a perfect play
  // allows blue alone.
  const Case cases[] = {
      {"scoreOver30000", outcome({1, 0, 0, 0}, 95, 30000), true},
      {"scoreOver30000", outcome({1, 0, 0, 0}, 95, 29999), false},
      {"whiteLess50", outcome({1, 50, 0, 0}), true},
      {"whiteLess50", outcome({1, 51, 0, 0}), false},
      {"whiteOver200", outcome({1, 200, 0, 0}), true},
      {"rateOver97.00", outcome({1, 0, 0, 0}, 97.00), true},
      {"rateOver97.00", outcome({1, 0, 0, 0}, 96.99), false},
      {"gaugeOver50", outcome({1, 0, 0, 0}, 95, 0, 0, 50), true},
      {"gaugeOver50", outcome({1, 0, 0, 0}, 95, 0, 0, 49.9), false},
      {"comboOver100", outcome({1, 0, 0, 0}, 95, 0, 100), true},
      {"blueOver777", outcome({777, 0, 0, 0}), true},
      {"blueLess777", outcome({778, 0, 0, 0}), false},
      {"yellowLess2", outcome({1, 0, 2, 0}), true},
      {"yellowOver3", outcome({1, 0, 2, 0}), false},
      {"redLess0", outcome({1, 0, 0, 0}), true},
      {"redOver1", outcome({1, 0, 0, 1}), true},
      {"isFullCombo", outcome({5, 3, 1, 0}), true},
      {"isFullCombo", outcome({5, 3, 1, 1}), false},
      {"isPerfect", outcome({9, 0, 0, 0}), true},
      {"isPerfect", outcome({9, 1, 0, 0}), false},
  };
  for (const auto& c : cases) {
    auto w = mw::parse(c.word);
    ASSERT_TRUE(w) << c.word;
    EXPECT_EQ(mw::holds(*w, c.o), c.holds) << c.word;
  }
  // A word needs its exact spelling and case, and a complete number after Over or Less. Anything
  // else gives no parsed word.
  for (const char* unknown :
       {"isAwesome", "scoreOver", "scoreOverabc", "rateOver9.7.0", "ScoreOver10"})
    EXPECT_FALSE(mw::parse(unknown)) << unknown;
}

TEST(MissionCheck, OnlyClearedPlaysMeetObjectivesAndUnknownWordsPass) {
  std::array<loom::ConditionList, 3> conditions = {
      loom::ConditionList{"blueOver600"}, {"blueOver830"}, {"blueOver777", "blueLess777"}};
  EXPECT_EQ(mw::check(outcome({599, 0, 0, 0}), conditions),
            (std::array<bool, 3>{false, false, false}));
  // 777 BLUE is over 600, under 830 and exactly on the pair of 777 bounds, so only the middle
  // objective fails.
  EXPECT_EQ(mw::check(outcome({777, 0, 0, 0}), conditions),
            (std::array<bool, 3>{true, false, true}));
  auto failed = outcome({900, 0, 0, 0});
  failed.isCleared = false;
  EXPECT_EQ(mw::check(failed, conditions), (std::array<bool, 3>{false, false, false}));
  // A list without any known word holds for every cleared play, so a misspelt word makes an
  // objective easier instead of impossible. The story check is where such a word gets reported.
  std::array<loom::ConditionList, 3> loose = {
      loom::ConditionList{}, {"noSuchWord"}, {"isCleared", "nope"}};
  EXPECT_EQ(mw::check(outcome({1, 0, 0, 0}), loose), (std::array<bool, 3>{true, true, true}));
}

TEST(MissionOutcome, StatusMergesAndCardsStandWhereTheyShould) {
  // An objective once earned stays earned: a digit is 1 if either the old status or the new play
  // has it.
  EXPECT_EQ(loom::missionOutcome::mergedStatus({true, false, true}, {false, true, false}), "111");
  EXPECT_EQ(loom::missionOutcome::mergedStatus({false, false, false}, {true, false, false}), "100");
  EXPECT_EQ(loom::missionOutcome::cardY(1, 1), 600);
  // Three cards stand 250 apart from 370 on, while a single card stands at 600, not at the middle
  // card's 620.
  EXPECT_EQ(loom::missionOutcome::cardY(3, 1), 370);
  EXPECT_EQ(loom::missionOutcome::cardY(3, 2), 620);
  EXPECT_EQ(loom::missionOutcome::cardY(3, 3), 870);
}

}  // namespace
