// The rankings against the real tenvra-server process, on SQLite and on a PostgreSQL started
// for the test: players register, send real replays of shipped charts, which the server
// re-runs, and read their place; forged, foreign and repeated plays are refused with their
// reason and leave nothing stored; two servers on one database behind nginx answer as one.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "play/replay.h"
#include "support/human_player.h"
#include "support/postgres_process.h"
#include "support/run_command.h"
#include "support/served_chart.h"
#include "support/server_process.h"

// Drives server processes over plain HTTP and judges them by their status codes and JSON bodies. A
// simulated play becomes replay bytes, submit sends those as text with the player's id and secret,
// and board reads the resulting ranking back. A player has to be registered before submitting,
// because the id and secret come from that answer. The parameterised tests run once per store,
// while the nginx test uses PostgreSQL alone. The PostgreSQL process is shared by the whole test
// program, so each test asks it for a database under its own name.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using loom::test::ServerProcess;
using nlohmann::json;

// A free play of the chart by a made-up player of the given skill: the replay's bytes.
std::string freePlay(const std::string& track, int difficulty, double jitterMs, unsigned seed) {
  // The difficulty also serves as the judge mode, and the miss chance grows with the jitter: 30 ms
  // gives 0.075, 4 ms gives 0.01. A lower jitter is therefore how a test asks for a better player.
  auto live = loom_test::playLive(
      loom::test::servedChart(track, difficulty), loom::bmsReader::IDENTITY_LANES, 0,
      loom::PlayRules{.judgeMode = difficulty}, false,
      {.jitterMs = jitterMs, .missChance = jitterMs / 400, .seed = seed});
  return loom::replay::encode(live.replay);
}

// Status 0 means that no HTTP answer came back, so it fails any comparison with an expected
// status.
struct Post {
  int status = 0;
  json body;
};

Post post(const std::string& base, const json& request) {
  httplib::Client client(base);
  client.set_connection_timeout(2, 0);
  client.set_read_timeout(20, 0);
  auto r = client.Post("/", request.dump(), "application/json");
  if (!r) return {};
  // With exceptions turned off, a body that isn't JSON becomes a discarded value and the status is
  // still reported.
  return {r->status, json::parse(r->body, nullptr, false)};
}

json registerPlayer(const std::string& base) {
  const Post r = post(base, {{"method", "registerPlayer"}});
  EXPECT_EQ(r.status, 200) << r.body;
  return r.body;
}

// Takes the raw replay bytes and does the text encoding itself, so callers can pass damaged or
// made-up bytes without preparing them.
Post submit(const std::string& base, const json& who, const std::string& track, int difficulty,
            const std::string& replay) {
  return post(base, {{"method", "submitPlay"},
                     {"id", who["id"]},
                     {"secret", who["secret"]},
                     {"track", track},
                     {"difficulty", difficulty},
                     {"replay", loom::replay::toText(replay)}});
}

// The id selects whose "rank" is reported beside the shared "top" list; no secret is sent for
// reading. The HTTP status is dropped, so a failed request shows up only through the body.
json board(const std::string& base, const std::string& track, int difficulty, const json& who) {
  return post(base, {{"method", "getRanking"},
                     {"track", track},
                     {"difficulty", difficulty},
                     {"id", who["id"]}})
      .body;
}

loom::test::PostgresProcess& postgres() {
  // Constructed on the first call, so a run of only the SQLite cases doesn't start it.
  static loom::test::PostgresProcess pg;
  return pg;
}

// SQLite gets a file in a newly made temporary directory on each call. An empty result means
// PostgreSQL didn't start, and callers must check for it before launching a server.
std::string databaseFor(const std::string& kind, const std::string& name) {
  if (kind == "sqlite") return loom::test::makeTempDir("loom-rank-proc") + "/" + name + ".sqlite";
  return postgres().ok() ? postgres().uri(name) : "";
}

class Rankings : public ::testing::TestWithParam<std::string> {};

TEST_P(Rankings, PlayersRegisterPlayTwoChartsAndSeeTheirPlaceMoveAndGo) {
  const std::string db = databaseFor(GetParam(), "flow");
  ASSERT_FALSE(db.empty()) << postgres().error();
  const std::string logFile = loom::test::makeTempDir("loom-rank-log") + "/server.log";
  ServerProcess server({"--root", LOOM_TEST_SERVER_ROOT, "--database", db, "--log-file", logFile});
  ASSERT_TRUE(server.ok()) << server.error();
  const std::string base = server.baseUrl();

  const json a = registerPlayer(base);
  const Post first = submit(base, a, "supernova", 1, freePlay("supernova", 1, 30, 1));
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.body["rank"], 1);
  const Post second = submit(base, a, "satellite", 2, freePlay("satellite", 2, 30, 2));
  ASSERT_EQ(second.status, 200) << second.body;
  EXPECT_EQ(board(base, "satellite", 2, a)["rank"], 1);

  // A better player's play moves the first one down.
  const json b = registerPlayer(base);
  const Post better = submit(base, b, "supernova", 1, freePlay("supernova", 1, 4, 3));
  ASSERT_EQ(better.status, 200) << better.body;
  // The rank checks below mean something only if the second play really scored higher, so the test
  // stops here otherwise.
  ASSERT_GT(better.body["score"].get<long long>(), first.body["score"].get<long long>());
  EXPECT_EQ(better.body["rank"], 1);
  const json seen = board(base, "supernova", 1, a);
  EXPECT_EQ(seen["rank"], 2);
  EXPECT_EQ(seen["top"].size(), 2u);

  EXPECT_EQ(
      post(base, {{"method", "forgetPlayer"}, {"id", b["id"]}, {"secret", b["secret"]}}).status,
      200);
  // Forgetting the better player must remove their play too: the first player returns from 2 to 1
  // and the list shrinks to one entry.
  EXPECT_EQ(board(base, "supernova", 1, a)["rank"], 1);
  EXPECT_EQ(board(base, "supernova", 1, a)["top"].size(), 1u);

  // The secret goes into no log.
  server.stop();
  // Read after the server has stopped, so that what it wrote up to its end is included.
  std::ifstream in(logFile);
  const std::string logged{std::istreambuf_iterator<char>(in), {}};
  for (const json& who : {a, b}) {
    EXPECT_EQ(server.output().find(who["secret"].get<std::string>()), std::string::npos);
    EXPECT_EQ(logged.find(who["secret"].get<std::string>()), std::string::npos);
  }
}

TEST_P(Rankings, RefusesForgedForeignRepeatedAndOversizedPlaysAndStoresNothingOfThem) {
  const std::string db = databaseFor(GetParam(), "attacks");
  ASSERT_FALSE(db.empty()) << postgres().error();
  ServerProcess server({"--root", LOOM_TEST_SERVER_ROOT, "--database", db});
  ASSERT_TRUE(server.ok()) << server.error();
  const std::string base = server.baseUrl();
  const json a = registerPlayer(base);

  const std::string honest = freePlay("supernova", 1, 30, 5);
  std::string error;
  // Only the claimed outcome is changed, and the result is encoded again properly. The refusal
  // must then come from re-running the play, not from a broken format.
  auto forged = loom::replay::decode(honest, error).value();
  forged.outcome.score += 50000;
  forged.outcome.judge[0] += 5;
  auto autoplayed = loom::replay::decode(honest, error).value();
  autoplayed.autoPlayAtStart = true;
  json wrong = a;
  wrong["secret"] = std::string(64, 'f');

  struct Case {
    const char* what;
    Post answer;
    int status;
    const char* code;
  };
  // The requests are sent while this array is being initialised, in the order written; the loop
  // below only compares the stored answers.
  const Case cases[] = {
      {"a forged outcome", submit(base, a, "supernova", 1, loom::replay::encode(forged)), 422,
       "REPLAY_MISMATCH"},
      {"a replay of another chart", submit(base, a, "satellite", 1, honest), 422, "REPLAY_CHART"},
      {"autoplay", submit(base, a, "supernova", 1, loom::replay::encode(autoplayed)), 422,
       "REPLAY_AUTOPLAY"},
      {"a damaged replay", submit(base, a, "supernova", 1, honest.substr(0, honest.size() / 2)),
       422, "REPLAY_DAMAGED"},
      {"a huge replay", submit(base, a, "supernova", 1, std::string(300'000, 'x')), 413,
       "REPLAY_TOO_LARGE"},
      {"a wrong secret", submit(base, wrong, "supernova", 1, honest), 403, "BAD_SECRET"},
      {"a name of SQL and control characters",
       post(base, {{"method", "setName"},
                   {"id", a["id"]},
                   {"secret", a["secret"]},
                   {"name", "x');DELETE FROM plays;\x07"}}),
       400, "BAD_NAME"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.answer.status, c.status) << c.what << ": " << c.answer.body;
    // A body without a "code" yields an empty string here, so an unexpected success is reported as
    // a mismatch.
    EXPECT_EQ(c.answer.body.value("code", ""), c.code) << c.what << ": " << c.answer.body;
  }
  EXPECT_TRUE(board(base, "supernova", 1, a)["top"].empty());
  EXPECT_TRUE(board(base, "satellite", 1, a)["top"].empty());

  // These same bytes were refused above for the wrong chart and the wrong secret. Accepting them
  // now shows that a refusal doesn't mark a replay as already used.
  ASSERT_EQ(submit(base, a, "supernova", 1, honest).status, 200);
  const Post again = submit(base, a, "supernova", 1, honest);
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.body["code"], "REPLAY_DUPLICATE");

  // A flood from one address: the rest is refused until the window passes.
  int limited = 0;
  // Each 429 adds one. The eight submissions before this loop expect other statuses, so they must
  // fit under the limit; keep that in mind when adding cases.
  for (int i = 0; i < 12; ++i) limited += submit(base, a, "supernova", 1, "x").status == 429;
  EXPECT_GT(limited, 0);
  EXPECT_EQ(board(base, "supernova", 1, a)["top"].size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Stores, Rankings, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

// Binding to port 0 makes the kernel choose a free loopback port, which getsockname reads back.
// The socket is closed so that nginx can listen there.
int freePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// Two servers keep nothing of their own: a player made on one plays on the other, and nginx in
// front of both spreads the requests.
TEST(RankingsDeployed, TwoServersOnOnePostgresBehindNginxAnswerAsOne) {
  if (loomtest::runCommand("command -v nginx >/dev/null 2>&1 || test -x /usr/sbin/nginx").code != 0)
    GTEST_SKIP() << "nginx is not installed";
  ASSERT_TRUE(postgres().ok()) << postgres().error();
  const std::string db = postgres().uri("shared");
  ServerProcess one({"--root", LOOM_TEST_SERVER_ROOT, "--database", db});
  ServerProcess two({"--root", LOOM_TEST_SERVER_ROOT, "--database", db});
  ASSERT_TRUE(one.ok() && two.ok());

  const json a = registerPlayer(one.baseUrl());
  // Registered on one server, played on the other and read from the first: player data held only
  // in one process would fail here.
  const Post played = submit(two.baseUrl(), a, "supernova", 1, freePlay("supernova", 1, 25, 9));
  ASSERT_EQ(played.status, 200) << played.body;
  EXPECT_EQ(board(one.baseUrl(), "supernova", 1, a)["rank"], 1);

  const fs::path prefix = loom::test::makeTempDir("loom-rank-nginx");
  fs::create_directories(prefix / "logs");
  // nginx creates the last directory of each temp path in its configuration but not the parent, so
  // this one must exist first.
  fs::create_directories(prefix / "tmp");
  const int port = freePort();
  const std::string p = prefix.string();
  // Without daemon and master modes, nginx stays the very process that is spawned, so its pid can
  // be signalled and waited for at the end. The temporary stream closes with this statement,
  // leaving the file complete before nginx reads it.
  std::ofstream(prefix / "nginx.conf")
      << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << p
      << "/nginx.pid;\nerror_log " << p << "/logs/error.log;\nevents { worker_connections 64; }\n"
      << "http {\n  access_log " << p << "/logs/access.log;\n  client_body_temp_path " << p
      << "/tmp/body;\n  proxy_temp_path " << p << "/tmp/proxy;\n  fastcgi_temp_path " << p
      << "/tmp/f;\n  uwsgi_temp_path " << p << "/tmp/u;\n  scgi_temp_path " << p << "/tmp/s;\n"
      << "  upstream game { server 127.0.0.1:" << one.port() << "; server 127.0.0.1:" << two.port()
      << "; }\n  server {\n    listen 127.0.0.1:" << port
      << ";\n    location = / { proxy_pass http://game; }\n  }\n}\n";
  std::vector<std::string> argv = {"nginx", "-p", p, "-c", (prefix / "nginx.conf").string()};
  std::vector<char*> cargs;
  // These pointers refer into the strings of argv, which must stay unchanged until the spawn.
  for (auto& s : argv) cargs.push_back(s.data());
  cargs.push_back(nullptr);
  pid_t nginx = -1;
  ASSERT_EQ(posix_spawnp(&nginx, "nginx", nullptr, nullptr, cargs.data(), environ), 0);
  const std::string lb = "http://127.0.0.1:" + std::to_string(port);
  // Polls until a request gets through nginx to a server. With refused connections it gives up
  // after about 5 seconds, and the registrations below then fail.
  for (int i = 0; i < 100 && post(lb, {{"method", "getVersion"}}).status != 200; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

  // Players made and playing through the balancer, each request on whichever server it meets.
  std::vector<json> players;
  for (int i = 0; i < 4; ++i) players.push_back(registerPlayer(lb));
  for (int i = 0; i < 4; ++i) {
    const Post r = submit(lb, players[static_cast<size_t>(i)], "supernova", 1,
                          freePlay("supernova", 1, 10 + 10 * i, 20 + static_cast<unsigned>(i)));
    EXPECT_EQ(r.status, 200) << r.body;
  }
  // Four players through the balancer plus the one who played before it started.
  EXPECT_EQ(board(lb, "supernova", 1, a)["top"].size(), 5u);
  EXPECT_EQ(board(one.baseUrl(), "supernova", 1, a), board(two.baseUrl(), "supernova", 1, a));
  // No ASSERT stands between the spawn and this point, so a failed check still reaches the
  // shutdown. The wait reaps the child process.
  kill(nginx, SIGTERM);
  waitpid(nginx, nullptr, 0);
}

}  // namespace
