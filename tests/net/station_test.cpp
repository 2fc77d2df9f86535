/*
 * Runs a Station against servers on this machine and checks what its calls report back and what
 * they log. The other end is the real server process, a small in-process server with a scripted
 * answer, one that breaks off its answer, or a port where nobody listens. A call is started on the
 * Station, then the Http object is polled until the request has ended, and only then are the
 * callback counts and the captured log lines compared. The Http object is declared before the
 * Station that uses it, so it is destroyed after it.
 */
#include "net/station.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>

#include "engine/io/files.h"
#include "engine/log.h"
#include "support/fault_server.h"
#include "support/http_polling.h"
#include "support/loopback_server.h"
#include "support/server_process.h"
#include "support/test_certs.h"

namespace {

using loom::Station;
using loom::StationConfig;
using loom::test::pollUntil;
using loom::test::ServerProcess;

// What one getVersion call ended in; counts make sure exactly one callback ran, once.
struct VersionOutcome {
  int completions = 0;
  int failures = 0;
  // The start value -1 is served by no test, so it stands for "no version came".
  std::int64_t version = -1;
  bool done() const { return completions + failures > 0; }
};

// The callbacks write into a local variable by reference, so the helper waits until nothing is
// pending as well as for an outcome. A callback running after the return would write into a dead
// object.
VersionOutcome askVersion(Station& station, engine::Http& http) {
  VersionOutcome out;
  station.getVersion(
      [&](std::int64_t v) {
        ++out.completions;
        out.version = v;
      },
      [&] { ++out.failures; });
  EXPECT_TRUE(pollUntil(http, [&] { return out.done() && http.pendingCount() == 0; }));
  // One more round after the end gives a callback that is wrongly delivered twice the chance to
  // show up as a count of 2.
  http.poll();
  return out;
}

// Tests that expect no answer pass a short time-out, so that they do not wait for the default one.
StationConfig local(int port, int timeoutMs = loom::kStationTimeoutMs) {
  return StationConfig{"http://127.0.0.1", port, timeoutMs};
}

TEST(Station, UrlIsTheRootPathOfAddressAndPort) {
  EXPECT_EQ(loom::stationUrl({"http://127.0.0.1", 3983, 5000}), "http://127.0.0.1:3983/");
  // The port goes in front of the trailing slash, which is not doubled, and 443 is written out
  // although it is the default for https. The next case shows that an address without a scheme
  // gets https.
  EXPECT_EQ(loom::stationUrl({"https://game.example/", 443, 5000}), "https://game.example:443/");
  EXPECT_EQ(loom::stationUrl({"game.example", 3983, 5000}), "https://game.example:3983/");
  EXPECT_EQ(StationConfig{}.timeoutMs, 5000);
}

// An address may already name a port or a path: the port setting fills in only a missing port.
TEST(Station, UrlKeepsThePortAndPathOfTheAddress) {
  struct Case {
    const char* address;
    const char* url;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"https://h:443", "https://h:443/"},
           {"https://h:443/", "https://h:443/"},
           {"https://h/api", "https://h:3983/api"},
           {"https://h:8443/api/v1/", "https://h:8443/api/v1/"},
           {"h:99", "https://h:99/"},
           {"http://[::1]", "http://[::1]:3983/"},
           {"http://[::1]:8080/x", "http://[::1]:8080/x"},
           {"https://h?q=1", "https://h:3983/?q=1"},
       }) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(loom::stationUrl({c.address, 3983, 5000}), c.url);
  }
}

// Older, equal and newer server versions all come back as they are; judging them is the title's.
TEST(Station, GetVersionAnswersTheServersVersion) {
  for (const std::int64_t served : {1013, build_settings::kClientVersion, 1015}) {
    SCOPED_TRACE(served);
    // A new server process per version, since the version is fixed by a flag at the start.
    ServerProcess server(
        {"--root", loom::test::makeTempDir("loom-root"), "--version", std::to_string(served)});
    ASSERT_TRUE(server.ok()) << server.error();
    engine::Http http;
    Station station(http, local(server.port()));
    engine::LogCapture capture;
    const VersionOutcome out = askVersion(station, http);
    EXPECT_EQ(out.completions, 1);
    EXPECT_EQ(out.failures, 0);
    EXPECT_EQ(out.version, served);
    EXPECT_TRUE(capture.contains("Server Given Version : " + std::to_string(served)));
  }
}

TEST(Station, AnswersWithoutAVersionNumberAreFailures) {
  // Each body misses an integer under "version" in its own way: no JSON, nothing at all, a string,
  // another key, an array, a fraction. The 503 fails for its text, as the next test shows that an
  // error status alone does not.
  const std::vector<std::pair<int, std::string>> bodies = {
      {200, "<html>maintenance</html>"}, {200, ""},       {200, "{\"version\": \"1015\"}"},
      {200, "{\"ver\": 1015}"},          {200, "[1015]"}, {200, "{\"version\": 1014.5}"},
      {503, "Service Unavailable"},
  };
  for (const auto& [status, body] : bodies) {
    SCOPED_TRACE(body);
    loom::test::LoopbackServer server([&](httplib::Server& s, loom::test::Gate&) {
      s.Post("/", [&](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, "text/html");
      });
    });
    engine::Http http;
    Station station(http, local(server.port()));
    engine::LogCapture capture;
    const VersionOutcome out = askVersion(station, http);
    EXPECT_EQ(out.completions, 0);
    EXPECT_EQ(out.failures, 1);
    ASSERT_FALSE(capture.lines().empty());
    // The body is logged unchanged, so for the empty body the line ends right after the colon and
    // space.
    EXPECT_EQ(capture.lines().back(), "Network Error : " + body);
  }
}

// The status is not looked at: a JSON answer with a version counts even on an error status.
TEST(Station, JsonVersionCountsWhateverTheStatus) {
  loom::test::LoopbackServer server([](httplib::Server& s, loom::test::Gate&) {
    s.Post("/", [](const httplib::Request& req, httplib::Response& res) {
      res.status = req.body == "{\"method\":\"getVersion\"}" ? 500 : 400;
      res.set_content("{\"version\": 1016}", "application/json");
    });
  });
  engine::Http http;
  Station station(http, local(server.port()));
  const VersionOutcome out = askVersion(station, http);
  EXPECT_EQ(out.completions, 1);
  EXPECT_EQ(out.version, 1016);
}

TEST(Station, SilentOrMissingServerFailsWithinTheTimeOut) {
  // This server takes the request but waits at the gate before answering, so only the client's own
  // time-out can end the call.
  loom::test::LoopbackServer silent([](httplib::Server& s, loom::test::Gate& hold) {
    s.Post("/", [&hold](const httplib::Request&, httplib::Response& res) {
      hold.wait();
      res.set_content("{\"version\": 1}", "application/json");
    });
  });
  // Two ways to get no answer: a connection that stays silent and one that is never made. Both
  // must end in one failure and one log line.
  for (const int port : {silent.port(), loom::test::closedPort()}) {
    SCOPED_TRACE(port);
    engine::Http http;
    Station station(http, local(port, 300));
    engine::LogCapture capture;
    const VersionOutcome out = askVersion(station, http);
    EXPECT_EQ(out.completions, 0);
    EXPECT_EQ(out.failures, 1);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].rfind("Network Error : ", 0), 0u) << capture.lines()[0];
  }
}

TEST(Station, SendLogReachesTheServerLog) {
  const std::string dir = loom::test::makeTempDir("loom-station");
  ServerProcess server({"--root", dir, "--log-file", dir + "/server.log"});
  ASSERT_TRUE(server.ok()) << server.error();
  engine::Http http;
  Station station(http, local(server.port()));
  station.sendLog("USER LOGGED IN");
  station.sendLog("PLAY : Starting Point Level 2\nforged line");
  // sendLog takes no callback, so an empty pending list is the only sign that both requests have
  // ended.
  ASSERT_TRUE(pollUntil(http, [&] { return http.pendingCount() == 0; }));

  const std::string log = engine::files::readFile(dir + "/server.log").value_or("");
  std::vector<std::string> lines;
  std::istringstream in(log);
  // Splitting at real line breaks is what exposes a forged line: it would make three lines instead
  // of two.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u) << log;
  // The time stamp takes 20 characters and a space follows, so the text starts at index 21.
  // Sorting by it puts "PLAY" before "USER" whatever the order of arrival.
  std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
    return a.substr(21) < b.substr(21);  // they may arrive in any order
  });
  // "2025-01-31T12:00:00Z " then the line; a line break inside a log line cannot forge a line.
  EXPECT_EQ(lines[0].substr(21), "PLAY : Starting Point Level 2\\nforged line");
  EXPECT_EQ(lines[1].substr(21), "USER LOGGED IN");
  EXPECT_EQ(lines[1][10], 'T');
  EXPECT_EQ(lines[1][19], 'Z');
  EXPECT_TRUE(server.waitForOutput("USER LOGGED IN"));
}

// Unlike getVersion, a log message that cannot be sent leaves no "Network Error" line.
TEST(Station, SendLogWithTheServerDownHasNoVisibleEffect) {
  engine::Http http;
  Station station(http, local(loom::test::closedPort(), 300));
  engine::LogCapture capture;
  station.sendLog("TUTORIAL : New user finished tutorial.");
  // The byte 0xFF never occurs in valid UTF-8, so this message cannot go into JSON as it is. It
  // must neither throw out of sendLog nor leave a log line.
  station.sendLog(std::string("bad \xff utf-8"));
  ASSERT_TRUE(pollUntil(http, [&] { return http.pendingCount() == 0; }));
  EXPECT_TRUE(capture.lines().empty());
}

TEST(Station, ConfigureMovesLaterRequests) {
  ServerProcess server({"--root", loom::test::makeTempDir("loom-root"), "--version", "1001"});
  ASSERT_TRUE(server.ok()) << server.error();
  engine::Http http;
  // The first address has no listener, so the version 1001 can only come from the address set by
  // configure.
  Station station(http, local(loom::test::closedPort()));
  station.configure("http://127.0.0.1", server.port());
  EXPECT_EQ(askVersion(station, http).version, 1001);
}

TEST(Station, GetVersionOverHttpsWithThePrivateCa) {
  const auto& certs = loom::test::testCerts();
  ASSERT_TRUE(certs.ok);
  ServerProcess server({"--root", loom::test::makeTempDir("loom-root"), "--cert", certs.certFile,
                        "--key", certs.keyFile});
  ASSERT_TRUE(server.ok()) << server.error();
  EXPECT_EQ(server.baseUrl(), "https://127.0.0.1:" + std::to_string(server.port()));
  // The server's certificate comes from the test's own authority, so the client is given that
  // authority's file to check it against.
  engine::Http http(engine::HttpSettings{certs.caFile});
  Station station(http, StationConfig{"https://127.0.0.1", server.port(), 5000});
  const VersionOutcome out = askVersion(station, http);
  // The server was started without --version, so this also ties its default to the client's own
  // version.
  EXPECT_EQ(out.version, build_settings::kClientVersion);
}

}  // namespace

// An answer is bounded like a download: one too large, announced or not, or one that may have
// been cut, fails the request without the game holding more than the bound.
TEST(Station, AnswersPastTheBoundOrPossiblyCutAreFailures) {
  // This is valid JSON with a valid version, eight times the bound in size, so nothing but its
  // size can make it fail.
  const std::string huge = "{\"version\": 1016, \"pad\": \"" +
                           std::string(8 * engine::kDefaultMaxAnswerBytes, 'x') + "\"}";
  struct Case {
    const char* name;
    bool chunked;
  };
  // With a length the client can refuse from the header alone. A chunked answer announces no
  // total, so the bound has to be noticed while the data arrives.
  for (const Case c : {Case{"with a length", false}, Case{"chunked", true}}) {
    SCOPED_TRACE(c.name);
    loom::test::LoopbackServer server([&](httplib::Server& s, loom::test::Gate&) {
      s.Post("/", [&](const httplib::Request&, httplib::Response& res) {
        if (!c.chunked) return res.set_content(huge, "application/json");
        res.set_chunked_content_provider(
            "application/json", [&](size_t offset, httplib::DataSink& sink) {
              // The provider is called again and again with the number of bytes sent so far, and
              // done() ends the answer once all are out.
              if (offset >= huge.size()) {
                sink.done();
                return true;
              }
              sink.write(huge.data() + offset, std::min<size_t>(64 * 1024, huge.size() - offset));
              return true;
            });
      });
    });
    engine::Http http;
    Station station(http, local(server.port()));
    engine::LogCapture capture;
    const VersionOutcome out = askVersion(station, http);
    EXPECT_EQ(out.failures, 1);
    ASSERT_FALSE(capture.lines().empty());
    EXPECT_EQ(capture.lines().back().rfind("Network Error : answer too large: ", 0), 0u)
        << capture.lines().back();
  }
  // No length, and the connection closed: the answer may be any part of what was sent.
  loom::test::FaultServer cut(loom::test::Fault::CutShort);
  engine::Http http;
  Station station(http, local(cut.port()));
  const VersionOutcome out = askVersion(station, http);
  EXPECT_EQ(out.failures, 1);
}
