// The rankings' methods over a real SQLite store, with a verifier that stands in for the re-run.
#include <gtest/gtest.h>

#include "player_name.h"
#include "rank_service.h"
#include "secrets.h"
#include "support/server_process.h"

namespace {

using nlohmann::json;
using rank::Answer;

// Members are built in the order they are declared, whatever the constructor's list suggests. The
// service comes last because it takes the pool and the verifier and reads the clock through this;
// moved further up, it would be handed members that do not exist yet.
struct Fixture {
  explicit Fixture(long long perPlayer = 20, long long perAddress = 40)
      : service{stores, verifier(),
                rank::RankLimits{.maxReplayBytes = 1024,
                                 .perPlayer = perPlayer,
                                 .perAddress = perAddress,
                                 .topCount = 50,
                                 .around = 1},
                [this] { return now; }} {}
  std::string path = loom::test::makeTempDir("loom-rank-svc") + "/r.sqlite";
  // A connection of the test's own to the same database file, used to look at stored rows without
  // going through the service.
  std::unique_ptr<rank::Store> store = rank::openStore(path);
  rank::StorePool stores{[this] { return rank::openStore(path); }};
  // Milliseconds, moved only by the tests, so rate limits can be checked without waiting.
  long long now = 1'000'000;
  // The replay's text is its score, or "refuse:CODE" — the real verifier re-runs the chart.
  static rank::Verifier verifier() {
    return [](const std::string&, int,
              const std::string& replay) -> std::variant<rank::Verified, rank::Refusal> {
      // True only when the text starts with the prefix; the code is what follows its seven
      // characters, so "refuse:REPLAY_CHART" gives REPLAY_CHART.
      if (replay.rfind("refuse:", 0) == 0) return rank::Refusal{replay.substr(7), "refused"};
      // The hash depends on the text alone, so sending the same text twice looks like the same
      // replay. Text that is neither a refusal nor a number makes stoll throw.
      return rank::Verified{std::stoll(replay), 9000, 12, rank::sha256Hex(replay)};
    };
  }
  rank::RankService service;

  // For requests the service is expected to answer. If it declines, the test fails here but goes
  // on with an empty answer instead of reading a missing one.
  Answer call(json request, const std::string& address = "10.0.0.1") {
    auto a = service.handle(request, address);
    EXPECT_TRUE(a.has_value());
    return a.value_or(Answer{});
  }
  json registered(const std::string& address = "10.0.0.1") {
    Answer a = call({{"method", "registerPlayer"}}, address);
    EXPECT_EQ(a.status, 200);
    return a.body;
  }
  Answer submit(const json& who, const std::string& replay,
                const std::string& address = "10.0.0.1") {
    // Each submission comes one second after the last, so a test's plays have different times and
    // the rate window moves with them.
    now += 1000;
    return call({{"method", "submitPlay"},
                 {"id", who["id"]},
                 {"secret", who["secret"]},
                 {"track", "supernova"},
                 {"difficulty", 2},
                 {"replay", rank::encodeBase64(replay)}},
                address);
  }
};

TEST(RankService, ANewPlayerRegistersSubmitsAndSeesTheirRankMoveWhenSomeoneBeatsThem) {
  Fixture f;
  const json a = f.registered();
  EXPECT_EQ(a["id"].get<std::string>().size(), 32u);
  EXPECT_EQ(a["secret"].get<std::string>().size(), 64u);
  EXPECT_EQ(a["name"].get<std::string>().substr(0, 5), "Pilot");
  // Only the secret's hash is kept.
  EXPECT_NE(f.store->player(a["id"])->secretHash, a["secret"]);

  Answer first = f.submit(a, "5000");
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.body["rank"], 1);
  EXPECT_EQ(first.body["score"], 5000);

  const json b = f.registered();
  // The answer already counts the play just sent: 7000 beats 5000, so b is first at once and a
  // drops to second.
  EXPECT_EQ(f.submit(b, "7000").body["rank"], 1);
  Answer board = f.call(
      {{"method", "getRanking"}, {"track", "supernova"}, {"difficulty", 2}, {"id", a["id"]}});
  ASSERT_EQ(board.status, 200);
  EXPECT_EQ(board.body["rank"], 2);
  ASSERT_EQ(board.body["top"].size(), 2u);
  EXPECT_EQ(board.body["top"][0]["score"], 7000);
  EXPECT_FALSE(board.body["top"][0].contains("id"));  // ids stay private
  // With b above and nobody below, the asking player is the last entry around their own place.
  EXPECT_EQ(board.body["around"].back()["me"], true);

  Answer forgot = f.call({{"method", "forgetPlayer"}, {"id", b["id"]}, {"secret", b["secret"]}});
  EXPECT_EQ(forgot.status, 200);
  board = f.call(
      {{"method", "getRanking"}, {"track", "supernova"}, {"difficulty", 2}, {"id", a["id"]}});
  // Forgetting b takes their score off the board too, so a moves back up to first.
  EXPECT_EQ(board.body["rank"], 1);
}

TEST(RankService, RefusesWhatCannotBeTrustedAndStoresNothingForIt) {
  Fixture f;
  const json a = f.registered();
  json wrong = a;
  // Has the length of a real secret, so the refusal comes from its value and not from its shape.
  wrong["secret"] = std::string(64, '0');
  struct Case {
    const char* what;
    Answer answer;
    int status;
    const char* code;
  };
  // The requests are sent while this table is being built, in the order written; the loop below
  // only looks at the answers.
  const Case cases[] = {
      {"wrong secret", f.submit(wrong, "9999"), 403, "BAD_SECRET"},
      {"the verifier's refusal", f.submit(a, "refuse:REPLAY_CHART"), 422, "REPLAY_CHART"},
      {"a huge replay", f.submit(a, std::string(5000, '9')), 413, "REPLAY_TOO_LARGE"},
      {"unknown difficulty",
       f.call({{"method", "submitPlay"},
               {"id", a["id"]},
               {"secret", a["secret"]},
               {"track", "supernova"},
               {"difficulty", 7},
               {"replay", "MTAw"}}),
       400, "BAD_REQUEST"},
      {"a track that is a path",
       f.call({{"method", "submitPlay"},
               {"id", a["id"]},
               {"secret", a["secret"]},
               {"track", "../x"},
               {"difficulty", 1},
               {"replay", "MTAw"}}),
       400, "BAD_REQUEST"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.answer.status, c.status) << c.what << ": " << c.answer.body;
    EXPECT_EQ(c.answer.body.value("code", ""), c.code) << c.what;
  }
  // Even the play with a valid number but the wrong secret has left nothing on the board.
  EXPECT_TRUE(f.store->top("supernova", 2, 10).empty());

  EXPECT_EQ(f.submit(a, "100").status, 200);
  // The same text gives the same hash, so the second submission is a duplicate even though it
  // comes from the same player at a later time.
  Answer again = f.submit(a, "100");
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.body["code"], "REPLAY_DUPLICATE");
}

TEST(RankService, AFloodIsLimitedPerPlayerAndPerAddress) {
  Fixture f(5, 8);  // registering counts once towards the address
  const json a = f.registered();
  int accepted = 0;
  // Eight tries take eight seconds on the test's clock, well within one window, so the player's
  // cap of five stops the last three.
  for (int i = 0; i < 8; ++i) accepted += f.submit(a, std::to_string(100 + i)).status == 200;
  EXPECT_EQ(accepted, 5);
  EXPECT_EQ(f.submit(a, "999").body["code"], "RATE_LIMITED");
  // Others behind the same address share its cap; refused attempts count towards it too.
  EXPECT_EQ(f.call({{"method", "registerPlayer"}}).status, 429);
  const json b = f.registered("10.0.0.2");
  // This player has sent nothing yet, but the request comes from the first address, whose eight
  // are used up. The next line shows the same player getting through from the other address.
  EXPECT_EQ(f.submit(b, "1000").status, 429);
  EXPECT_EQ(f.submit(b, "1001", "10.0.0.2").status, 200);
  // A minute later the window has passed.
  f.now += 61'000;
  EXPECT_EQ(f.submit(a, "2000").status, 200);
}

TEST(RankService, NamesAreBoundedAndHoldNoControlOrInvisibleCharacters) {
  Fixture f;
  const json a = f.registered();
  auto named = [&](const std::string& name) {
    return f.call(
        {{"method", "setName"}, {"id", a["id"]}, {"secret", a["secret"]}, {"name", name}});
  };
  // The kinds of refusal include a line break, a control character, an empty name, nothing but
  // spaces, and 17 plain letters. They all get the same code.
  for (const std::string& bad :
       {std::string("Robert'); DROP TABLE players;--\n"), std::string("a\x01b"), std::string(""),
        std::string("   "), std::string("\xE2\x80\x8Bzero"), std::string("right\xE2\x80\xAEleft"),
        std::string("\xC0\xAFoverlong"), std::string(17, 'x'), std::string("\xED\xA0\x80")}) {
    Answer r = named(bad);
    EXPECT_EQ(r.status, 400) << bad;
    EXPECT_EQ(r.body["code"], "BAD_NAME");
  }
  EXPECT_EQ(named("Robert'); DROP TABLE players;--").status, 400);  // 31 characters: too long
  // Spaces at both ends are cut off, but the quote and the SQL words are ordinary text and must
  // come back from the store unchanged.
  Answer ok = named("  Ro'; DROP--  ");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body["name"], "Ro'; DROP--");
  EXPECT_EQ(f.store->player(a["id"])->name, "Ro'; DROP--");
  EXPECT_EQ(named("하늘の星 Star").status, 200);
  // The number is padded with zeros to four digits.
  EXPECT_EQ(rank::defaultName(42), "Pilot0042");
}

TEST(RankService, MethodsThatAreNotItsOwnAreLeftToTheServer) {
  Fixture f;
  // No value means that the request is not for this service, which differs from an error answer. A
  // request without any method is treated the same way.
  EXPECT_FALSE(f.service.handle({{"method", "getVersion"}}, "x"));
  EXPECT_FALSE(f.service.handle({{"nomethod", 1}}, "x"));
}

}  // namespace
