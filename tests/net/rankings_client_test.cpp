// The game's reading of the rankings' answers: what it shows and what it keeps for later.
#include <gtest/gtest.h>

#include "net/rankings.h"

namespace {

using loom::parseRankBoard;
using loom::parseRankSubmit;

TEST(RankingsClient, ReadsABoardAndSkipsRowsItCannotShow) {
  const auto b = parseRankBoard(
      R"({"top":[{"rank":1,"name":"Ann","score":900000,"rate":9900},{"rank":"x"}],
          "rank":4,"around":[{"rank":4,"name":"Me","score":5,"me":true}]})");
  ASSERT_TRUE(b);
  ASSERT_EQ(b->top.size(), 1u);
  EXPECT_EQ(b->top[0].name, "Ann");
  EXPECT_EQ(b->top[0].rate, 9900);
  EXPECT_EQ(b->myRank, 4);
  ASSERT_EQ(b->around.size(), 1u);
  EXPECT_TRUE(b->around[0].me);
  EXPECT_FALSE(parseRankBoard("not json"));
  EXPECT_FALSE(parseRankBoard(R"({"error":"x"})"));
}

TEST(RankingsClient, ASubmitIsVerifiedOnlyWhenTheServerSaysSo) {
  const auto ok = parseRankSubmit(200, R"({"score":5,"rate":1,"rank":3,"newBest":true})");
  EXPECT_TRUE(ok.verified);
  EXPECT_EQ(ok.rank, 3);
  EXPECT_TRUE(ok.newBest);
  const auto refused = parseRankSubmit(422, R"({"error":"another chart","code":"REPLAY_CHART"})");
  EXPECT_FALSE(refused.verified);
  EXPECT_EQ(refused.code, "REPLAY_CHART");
  EXPECT_FALSE(parseRankSubmit(200, R"({"rank":1})").verified);  // no computed outcome
  EXPECT_EQ(parseRankSubmit(200, "<html>").code, "BAD_ANSWER");
}

TEST(RankingsClient, Base64MatchesTheStandardAlphabetAndPadding) {
  EXPECT_EQ(loom::encodeBase64(""), "");
  EXPECT_EQ(loom::encodeBase64("f"), "Zg==");
  EXPECT_EQ(loom::encodeBase64("fo"), "Zm8=");
  EXPECT_EQ(loom::encodeBase64("foo"), "Zm9v");
  EXPECT_EQ(loom::encodeBase64(std::string("\xff\x00\xfe", 3)), "/wD+");
}

}  // namespace
