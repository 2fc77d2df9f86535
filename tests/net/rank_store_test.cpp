// The rankings' store, the same cases on SQLite and on a real PostgreSQL started for the test.
#include <gtest/gtest.h>

#include <memory>

#include "rank_store.h"
#include "support/postgres_process.h"
#include "support/server_process.h"

namespace {

using rank::AddPlay;
using rank::PlayRow;
using rank::Store;

loom::test::PostgresProcess& postgres() {
  static loom::test::PostgresProcess pg;
  return pg;
}

std::unique_ptr<Store> openFor(const std::string& kind, const std::string& name) {
  if (kind == "sqlite")
    return rank::openStore(loom::test::makeTempDir("loom-rank") + "/" + name + ".sqlite");
  auto& pg = postgres();
  if (!pg.ok()) return nullptr;
  return rank::openStore(pg.uri(name));
}

class RankStore : public ::testing::TestWithParam<std::string> {
 protected:
  std::unique_ptr<Store> open(const std::string& name) {
    auto s = openFor(GetParam(), name);
    if (!s) ADD_FAILURE() << postgres().error();
    return s;
  }
};

PlayRow play(const std::string& player, long long score, const std::string& hash, long long at,
             const std::string& track = "supernova", int diff = 2) {
  return {player, track, diff, score, static_cast<int>(score / 100), 10, hash, "bytes", at};
}

TEST_P(RankStore, KeepsEachPlayersBestAndRanksByScoreThenByWhoGotThereFirst) {
  auto s = open("board");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->schemaVersion(), 1);
  for (const char* id : {"a", "b", "c", "d"}) ASSERT_TRUE(s->addPlayer({id, "h", id, 0}));
  EXPECT_FALSE(s->addPlayer({"a", "h", "again", 0}));

  EXPECT_TRUE(s->addPlay(play("a", 5000, "r1", 10)).newBest);
  EXPECT_FALSE(s->addPlay(play("a", 4000, "r2", 11)).newBest);  // worse: stored, not a best
  EXPECT_TRUE(s->addPlay(play("b", 7000, "r3", 12)).newBest);
  EXPECT_TRUE(s->addPlay(play("c", 5000, "r4", 13)).newBest);                  // ties a, but later
  EXPECT_TRUE(s->addPlay(play("d", 9000, "r5", 14, "supernova", 3)).newBest);  // another chart

  const auto top = s->top("supernova", 2, 10);
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0].playerId, "b");
  EXPECT_EQ(top[1].playerId, "a");
  EXPECT_EQ(top[2].playerId, "c");
  EXPECT_EQ(top[1].rank, 2);
  EXPECT_EQ(s->rankOf("supernova", 2, "c")->rank, 3);
  EXPECT_EQ(s->rankOf("supernova", 2, "a")->score, 5000);
  EXPECT_FALSE(s->rankOf("supernova", 2, "d"));
  const auto near = s->around("supernova", 2, "a", 1);
  ASSERT_EQ(near.size(), 3u);
  EXPECT_EQ(near[0].playerId, "b");
  EXPECT_EQ(near[0].rank, 1);
  EXPECT_EQ(near[1].playerId, "a");
  EXPECT_EQ(near[1].rank, 2);
  EXPECT_EQ(near[2].playerId, "c");
  EXPECT_EQ(near[2].rank, 3);
  EXPECT_EQ(s->around("supernova", 2, "c", 5).size(), 3u);
  EXPECT_TRUE(s->around("supernova", 2, "d", 5).empty());

  // A better play moves a up past b.
  EXPECT_TRUE(s->addPlay(play("a", 8000, "r6", 15)).newBest);
  EXPECT_EQ(s->rankOf("supernova", 2, "a")->rank, 1);
  EXPECT_EQ(s->rankOf("supernova", 2, "b")->rank, 2);
}

TEST_P(RankStore, RefusesAReplaySeenBeforeAndForgetsAPlayerWithEveryPlay) {
  auto s = open("forget");
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->addPlayer({"a", "h", "A", 0}));
  ASSERT_TRUE(s->addPlayer({"b", "h", "B", 0}));
  EXPECT_EQ(s->addPlay(play("a", 100, "same", 1)).status, AddPlay::Stored);
  EXPECT_EQ(s->addPlay(play("b", 900, "same", 2)).status, AddPlay::Duplicate);
  EXPECT_EQ(s->addPlay(play("nobody", 900, "other", 2)).status, AddPlay::UnknownPlayer);
  EXPECT_EQ(s->top("supernova", 2, 10).size(), 1u);

  EXPECT_TRUE(s->setName("a", "Renamed"));
  EXPECT_EQ(s->top("supernova", 2, 10)[0].name, "Renamed");
  EXPECT_TRUE(s->forgetPlayer("a"));
  EXPECT_FALSE(s->forgetPlayer("a"));
  EXPECT_FALSE(s->player("a"));
  EXPECT_TRUE(s->top("supernova", 2, 10).empty());
  // The forgotten player's plays are gone with them.
  EXPECT_EQ(s->addPlay(play("b", 900, "same", 3)).status, AddPlay::Stored);
}

TEST_P(RankStore, CountsAttemptsInTheirWindowByPlayerAndByAddress) {
  auto s = open("attempts");
  ASSERT_TRUE(s);
  for (int i = 0; i < 3; ++i) s->countAndRecordAttempt("a", "10.0.0.1", 1000 + i, 0);
  s->countAndRecordAttempt("b", "10.0.0.1", 1005, 0);
  const auto now = s->countAndRecordAttempt("a", "10.0.0.2", 1010, 0);
  EXPECT_EQ(now.byPlayer, 3);
  EXPECT_EQ(now.byAddress, 0);
  EXPECT_EQ(s->countAndRecordAttempt("c", "10.0.0.1", 1020, 0).byAddress, 4);
  // Attempts older than the window no longer count.
  EXPECT_EQ(s->countAndRecordAttempt("a", "10.0.0.1", 5000, 1004).byPlayer, 1);
}

TEST_P(RankStore, ReopeningKeepsTheDataAndDoesNotMigrateTwice) {
  const std::string kind = GetParam();
  std::string where;
  if (kind == "sqlite") {
    where = loom::test::makeTempDir("loom-rank") + "/again.sqlite";
  } else {
    ASSERT_TRUE(postgres().ok()) << postgres().error();
    where = postgres().uri("again");
  }
  {
    auto s = rank::openStore(where);
    ASSERT_TRUE(s->addPlayer({"a", "h", "A", 0}));
  }
  auto s = rank::openStore(where);
  EXPECT_EQ(s->schemaVersion(), 1);
  EXPECT_TRUE(s->player("a"));
}

INSTANTIATE_TEST_SUITE_P(Backends, RankStore, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

TEST(RankStoreOpen, AnUnreachableDatabaseIsAnErrorThatNamesNoSecret) {
  try {
    rank::openStore("postgresql://loom:hunter2@127.0.0.1:1/none");
    FAIL() << "opened";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos) << e.what();
  }
}

}  // namespace
