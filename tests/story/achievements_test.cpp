// Achievements: their conditions, the earned table, the notifications, and the counters the
// result screen keeps.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <set>

#include "engine/io/files.h"
#include "engine/log.h"
#include "scenes/result_fixture.h"
#include "storage/loadsave.h"
#include "story/achievements.h"

namespace {

using loom::gameContext;
namespace ach = loom::achievements;
using resulttest::ResultFixture;

// ResultFixture supplies the real result screen. The tests either enter it with a play, so that
// counters, checks and notifications run together, or call a single achievement's check directly.
class AchievementsTest : public ::testing::Test, public ResultFixture {
 protected:
  // Sets the values from before the play under test. A result entered afterwards adds its own play
  // and score on top.
  void setCounters(int plays, int total) {
    gameContext().setSettingValue("playCount", plays);
    gameContext().setSettingValue("accumulateScore", total);
  }
  // Reads the stored table through the key in the hash. That number can differ from the index
  // ach::find takes: index 1000 records key 100, index 1001 records key 101.
  bool earned(int key) {
    return ach::checkClear("hash_for_this_achievement_" + std::to_string(key));
  }
  // The notifications one more result screen adds.
  std::vector<std::string> newNotesOfAResult(const loom::PlayData& pd) {
    // The slice holds only if entering the screen adds at the end and drops none of the older
    // notifications. A shorter list afterwards would put the start iterator past the end.
    const size_t before = notifications().size();
    enter(pd);
    auto all = notifications();
    return {all.begin() + static_cast<long>(before), all.end()};
  }
};

// Earned by reaching a first result at all, even with a score of 100 and a rate of 10.00. The
// second, equal play shows that an entry already in the table is not announced again.
TEST_F(AchievementsTest, TheJourneyBeginsOnceAtTheFirstResult) {
  EXPECT_FALSE(earned(102));
  auto first = newNotesOfAResult(freePlay(100, "10.00"));
  EXPECT_NE(std::find(first.begin(), first.end(), "The Journey Begins"), first.end());
  EXPECT_TRUE(earned(102));
  h().runUntil(h().now() + 6000);  // the notifications have gone
  auto second = newNotesOfAResult(freePlay(100, "10.00"));
  EXPECT_EQ(std::find(second.begin(), second.end(), "The Journey Begins"), second.end());
}

TEST_F(AchievementsTest, PrecisionNeedsRateLevelAndGaugeFromThePlayRecord) {
  struct Case {
    const char* rate;
    const char* level;
    int gaugeValue;
    bool earns;
  };
  // The failing rows each miss one bound by a single step: 94.99 for a rate of 95.00, level 08 for
  // 09, gauge value 2 for 3. The first row sits on all three bounds and still earns, so they are
  // inclusive.
  const Case cases[] = {
      {"95.00", "09", 3, true},  {"94.99", "09", 3, false}, {"95.00", "08", 3, false},
      {"95.00", "10", 2, false}, {"100.00", "10", 3, true},
  };
  const ach::Achievement* precision = ach::find(1000);
  ASSERT_TRUE(precision);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rate) + " " + c.level + " " + std::to_string(c.gaugeValue));
    loom::PlayData pd;
    pd.rate = c.rate;
    pd.level = c.level;
    pd.gaugeValue = c.gaugeValue;
    EXPECT_EQ(precision->condition({&pd}), c.earns);
  }
  EXPECT_FALSE(precision->condition({}));  // no play record, no precision
  loom::PlayData pd;
  pd.rate = "95.00", pd.level = "09", pd.gaugeValue = 3;
  // A check without a play record must leave the table untouched; the same check with a record
  // that meets all three bounds then writes key 100.
  precision->clearCheck({});
  EXPECT_FALSE(earned(100));
  precision->clearCheck({&pd});
  EXPECT_TRUE(earned(100));
}

TEST_F(AchievementsTest, SeveralAreAnnouncedInListOrder) {
  // With the play below this comes to 9 + 1 = 10 plays and 99000 + 2000 = 101000 points. The play
  // also meets the three precision bounds, so count, score and play achievements all fall due on
  // one screen.
  setCounters(9, 99000);
  auto pd = freePlay(2000, "96.00");
  pd.level = "09";
  pd.gaugeValue = 3;
  // Compares the whole list, so both the order and the absence of any further notification are
  // checked.
  EXPECT_EQ(newNotesOfAResult(pd),
            (std::vector<std::string>{"First Voyage", "Seasoned Traveller", "Stardust Collector",
                                      "Precision Under Pressure", "The Journey Begins"}));
  EXPECT_EQ(ach::counter("playCount"), 10);
  EXPECT_EQ(ach::counter("accumulateScore"), 101000);
}

TEST_F(AchievementsTest, PlayCountsAboveTheirNumberFromTheThird) {
  // The two results bring the counter to 100 and 101. Key 3 is still open at exactly 100 and
  // earned at 101, while key 2 is already earned at 100.
  setCounters(99, 0);
  enter(freePlay(0, "00.00"));  // play 100
  EXPECT_TRUE(earned(2));
  EXPECT_FALSE(earned(3));
  enter(freePlay(0, "00.00"));  // play 101
  EXPECT_TRUE(earned(3));
  EXPECT_FALSE(earned(4));
}

// Neither a failed play nor a mission play is left out of the counters: 3000 + 5000 = 8000 points
// over two plays.
TEST_F(AchievementsTest, EveryPlayThatReachesTheResultCountsWithItsScore) {
  auto uncleared = freePlay(3000, "40.00");
  uncleared.isCleared = false;
  enter(uncleared);
  auto mission = freePlay(5000, "60.00");
  mission.isStory = true;
  enter(mission);
  EXPECT_EQ(ach::counter("playCount"), 2);
  EXPECT_EQ(ach::counter("accumulateScore"), 8000);
  auto event = freePlay(7000, "70.00");
  event.isEvent = "tutorialGame";
  enter(event);
  EXPECT_EQ(ach::counter("playCount"), 2);  // the tutorial's play is not counted
}

// Neither counter has been set here, so the count and score conditions must cope with missing
// values and stay unmet. Key 102 does not depend on them and is earned by the same call.
TEST_F(AchievementsTest, NoCountersNoCountAchievements) {
  loom::PlayData pd;
  ach::checkAll({&pd});
  for (int key = 1; key <= 12; ++key) EXPECT_FALSE(earned(key)) << key;
  EXPECT_TRUE(earned(102));
}

TEST_F(AchievementsTest, EachHasItsOwnKeyAndFourNames) {
  // Only the check of index 9 is run, so the table must end up with that single entry, whatever
  // else the total might satisfy.
  setCounters(0, 1000001);
  ach::find(9)->clearCheck();
  EXPECT_TRUE(earned(9));
  EXPECT_FALSE(earned(11));
  const auto table = loom::loadsave::loadTable(ach::kTableName);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->size(), 1u);
  EXPECT_EQ(ach::index().size(), 15u);
  // A set drops duplicates, so 15 hashes for 15 indexes means no two achievements share a key. A
  // shared key would make earning one mark the other as earned.
  std::set<std::string> hashes;
  for (int idx : ach::index()) {
    const auto* a = ach::find(idx);
    ASSERT_TRUE(a) << idx;
    hashes.insert(a->hash);
    for (const char* lan : {"kr", "jp", "en", "id"}) EXPECT_FALSE(a->name.in(lan).empty()) << idx;
  }
  EXPECT_EQ(hashes.size(), 15u);
  EXPECT_TRUE(ach::registry().count("al_1002"));
}

// The first check runs before the setting exists and must count that as not viewed.
TEST_F(AchievementsTest, CreditsViewedEarnsItsAchievement) {
  ach::find(1001)->clearCheck();
  EXPECT_FALSE(earned(101));
  gameContext().setSettingValue("creditViewed", true);
  ach::find(1001)->clearCheck();
  EXPECT_TRUE(earned(101));
}

// Every file write fails while it lives, as on a full disk: the size limit stops each write
// before its rename.
class FullDisk {
 public:
  // The signal is ignored before the limit drops. A write beyond the limit raises SIGXFSZ, which
  // by default ends the process; when ignored, the write returns an error instead.
  FullDisk() {
    getrlimit(RLIMIT_FSIZE, &old_);
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = old_;
    // Only the soft limit changes, so the destructor may raise it again without privileges. Files
    // of up to 16 bytes can still be written, so a test needs larger ones to see a failure.
    tiny.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &tiny);
  }
  ~FullDisk() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, handler_);
  }

 private:
  rlimit old_{};
  void (*handler_)(int) = nullptr;
};

// While the table cannot be written, each result tries again and announces nothing. The first
// result after the limit is lifted records and announces the achievement, and the one after that
// stays silent.
TEST_F(AchievementsTest, AnUnsavedAchievementIsNotAnnouncedAndLaterOnlyOnce) {
  const std::string unlocked = "The Journey Begins";
  auto count = [&](const std::vector<std::string>& notes) {
    return std::count(notes.begin(), notes.end(), unlocked);
  };
  {
    engine::LogCapture log;
    // Declared last in the block, so it is destroyed first, and the limit is gone before anything
    // below tries to save.
    FullDisk full;
    EXPECT_EQ(count(newNotesOfAResult(freePlay(100, "10.00"))), 0);
    h().runUntil(h().now() + 6000);
    EXPECT_EQ(count(newNotesOfAResult(freePlay(100, "10.00"))), 0);
    EXPECT_TRUE(log.contains("Achievement not recorded: hash_for_this_achievement_102"));
  }
  EXPECT_FALSE(earned(102));
  h().runUntil(h().now() + 6000);
  EXPECT_EQ(count(newNotesOfAResult(freePlay(100, "10.00"))), 1);
  h().runUntil(h().now() + 6000);
  EXPECT_EQ(count(newNotesOfAResult(freePlay(100, "10.00"))), 0);
  EXPECT_TRUE(earned(102));
}

TEST_F(AchievementsTest, ADamagedTableIsKeptAsideNotOverwritten) {
  nlohmann::json earnedBefore = nlohmann::json::object();
  for (int key : {1, 2, 6, 7, 100, 101})
    earnedBefore["hash_for_this_achievement_" + std::to_string(key)] = true;
  ASSERT_TRUE(loom::loadsave::saveTable(earnedBefore, ach::kTableName));
  const std::string path = engine::files::pathFor(ach::kTableName, engine::Dir::Documents);
  std::string bytes = engine::files::readFile(path).value();
  // Flips the lowest bit of the middle byte. The length stays the same, so the damage has to be
  // noticed from the content.
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
  ASSERT_TRUE(engine::files::writeFile(path, bytes));

  engine::LogCapture log;
  enter(freePlay(100, "10.00"));
  std::vector<std::string> aside;
  for (const auto& name : engine::files::list(engine::files::dirPath(engine::Dir::Documents)))
    if (name.starts_with(std::string(ach::kTableName) + ".damaged-")) aside.push_back(name);
  ASSERT_EQ(aside.size(), 1u);
  // The file set aside must match the damaged one byte for byte, so nothing of it is lost when a
  // new table is started.
  EXPECT_EQ(engine::files::readFile(engine::files::pathFor(aside[0], engine::Dir::Documents)),
            bytes);
  EXPECT_TRUE(log.contains("Achievement table damaged, kept as " + aside[0]));
  EXPECT_TRUE(earned(102));  // the new table goes on from there
}

}  // namespace
