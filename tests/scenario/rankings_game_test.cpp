// The game binary against tenvra-server with its rankings on SQLite and on a PostgreSQL
// started for the test: two players' plays are sent over HTTP with replays a made-up player
// played; music select, opened on the first track, shows them in the server's order with the
// better one first. Leaves a review screenshot of music select with its top three.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/io/files.h"
#include "play/replay.h"
#include "support/human_player.h"
#include "support/postgres_process.h"
#include "support/run_command.h"
#include "support/served_chart.h"
#include "support/server_process.h"
#include "support/text_dump.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json post(const std::string& base, const json& request) {
  httplib::Client client(base);
  client.set_read_timeout(20, 0);
  auto r = client.Post("/", request.dump(), "application/json");
  return r ? json::parse(r->body, nullptr, false) : json();
}

// A new player's play of the chart by a made-up hand of the given spread: the player.
json playerWithPlay(const std::string& base, const std::string& track, double jitterMs,
                    unsigned seed) {
  json who = post(base, {{"method", "registerPlayer"}});
  auto live = loom_test::playLive(
      loom::test::servedChart(track, 1), loom::bmsReader::IDENTITY_LANES, 0,
      loom::PlayRules{.judgeMode = 1}, false, {.jitterMs = jitterMs, .seed = seed});
  const json sent =
      post(base, {{"method", "submitPlay"},
                  {"id", who["id"]},
                  {"secret", who["secret"]},
                  {"track", track},
                  {"difficulty", 1},
                  {"replay", loom::replay::toText(loom::replay::encode(live.replay))}});
  EXPECT_TRUE(sent.contains("score")) << sent;
  return who;
}

using loom::test::yOf;

loom::test::PostgresProcess& postgres() {
  static loom::test::PostgresProcess pg;
  return pg;
}

class RankingsInTheGame : public ::testing::TestWithParam<std::string> {};

TEST_P(RankingsInTheGame, MusicSelectShowsTheChartsTopPlayersBetterFirst) {
  if (!fs::exists(fs::path(LOOM_TEST_SERVER_ROOT) / "DataDownload")) GTEST_SKIP() << "no content";
  const std::string tmp = loom::test::makeTempDir("loom-rank-game");
  std::string db = tmp + "/rank.sqlite";
  if (GetParam() == "postgres") {
    ASSERT_TRUE(postgres().ok()) << postgres().error();
    db = postgres().uri("game");
  }
  loom::test::ServerProcess server({"--root", LOOM_TEST_SERVER_ROOT, "--database", db});
  ASSERT_TRUE(server.ok()) << server.error();

  const auto catalogue = json::parse(
      engine::files::readFile(std::string(LOOM_TEST_RESOURCE_DIR) + "/res/datas/trackData.json")
          .value_or(""));
  const std::string track = catalogue["index"][0];
  const json weaker = playerWithPlay(server.baseUrl(), track, 40, 11);
  const json better = playerWithPlay(server.baseUrl(), track, 4, 12);

  const std::string data = tmp + "/game";
  const auto run = loomtest::runCommand(
      std::string(LOOM_TEST_BINARY_DIR) +
      "/tenvra-loom --headless --simulator --scene musicSelect" + " --data-dir " + data +
      " --server http://127.0.0.1 --server-port " + std::to_string(server.port()) +
      " --resource-server " + server.baseUrl() + " --inputs " + LOOM_TEST_SOURCE_DIR +
      "/tests/fixtures/inputs/rank_strip.txt --frames 720 --dump-texts " + data +
      "/texts.txt --screenshot " + LOOM_TEST_BINARY_DIR + "/screenshots/rank_strip_" + GetParam() +
      ".png 2>&1");
  ASSERT_EQ(run.code, 0) << run.out;
  const std::string texts = engine::files::readFile(data + "/texts.txt").value_or("");
  // A first start has no language chosen yet: the texts are the first column's.
  EXPECT_GT(yOf(texts, "상위 기록"), 0) << texts;
  const int first = yOf(texts, better["name"].get<std::string>());
  const int second = yOf(texts, weaker["name"].get<std::string>());
  EXPECT_GT(first, 0) << texts;
  EXPECT_GT(second, first) << texts;
}

INSTANTIATE_TEST_SUITE_P(Stores, RankingsInTheGame, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
