/*
 * Runs the asynchronous HTTP client against servers on the local machine. A request returns an id
 * at once; its callback fires only from poll(), which pollUntil keeps calling until a condition
 * holds. Posts give one HttpResponse, while downloads give a series of DownloadEvents that ends in
 * Ended or Error and store a file only on success. The servers can hold an answer back, cut it
 * short or speak TLS, so that failures, cancelling, certificates and connection reuse can be
 * provoked at will.
 */
#include "engine/io/http.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "engine/io/files.h"
#include "support/fault_server.h"
#include "support/http_polling.h"
#include "support/loopback_server.h"
#include "support/server_process.h"
#include "support/test_certs.h"

namespace {

using engine::DownloadEvent;
using engine::DownloadPhase;
using engine::Http;
using engine::HttpResponse;
using loom::test::LoopbackServer;
using loom::test::pollUntil;

// Serves `total` bytes in chunks; `cutAt` >= 0 closes the connection after that many bytes
// although Content-Length promised all of them.
void serveBytes(httplib::Server& s, const std::string& path, size_t total, long cutAt = -1) {
  // The provider is called repeatedly with a growing offset until all bytes are sent. With cutAt
  // at 51200 the chunks start at 0, 16384, 32768 and 49152; the last is trimmed to 2048 bytes, and
  // the next call, at 51200, returns false and ends the connection early.
  s.Get(path, [total, cutAt](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(
        total, "application/octet-stream",
        [cutAt](size_t offset, size_t length, httplib::DataSink& sink) {
          if (cutAt >= 0 && offset >= static_cast<size_t>(cutAt)) return false;
          std::string chunk(std::min<size_t>(length, 16 * 1024), 'x');
          // Each byte depends on its position in the whole file, not in the chunk, so a lost,
          // repeated or swapped chunk would usually show up in the content.
          for (size_t i = 0; i < chunk.size(); ++i)
            chunk[i] = static_cast<char>('a' + (offset + i) % 26);
          // The check above guarantees offset < cutAt, so this unsigned subtraction cannot wrap
          // around.
          if (cutAt >= 0) chunk.resize(std::min(chunk.size(), static_cast<size_t>(cutAt) - offset));
          sink.write(chunk.data(), chunk.size());
          return true;
        });
  });
}

// The order of directory_iterator is unspecified; callers compare only with an empty list or a
// single name, so they need no sorting.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename());
  return names;
}

// Records the events of one download. The callback holds a pointer to this object, so it must
// neither move nor be destroyed while events can still be delivered.
struct Download {
  std::vector<DownloadEvent> events;
  // Only the last event is looked at, because Ended and Error are the final phases; a download
  // without events yet is not done.
  bool done() const {
    return !events.empty() && (events.back().phase == DownloadPhase::Ended ||
                               events.back().phase == DownloadPhase::Error);
  }
  auto callback() {
    return [this](const DownloadEvent& e) { events.push_back(e); };
  }
};

TEST(Http, PostAnswersOnlyInsidePoll) {
  LoopbackServer server([](httplib::Server& s, loom::test::Gate&) {
    s.Post("/", [](const httplib::Request& req, httplib::Response& res) {
      res.status = 201;
      // The body is JSON and says so: no server should take it for form data.
      res.set_content(req.get_header_value("Content-Type") + " echo:" + req.body, "text/plain");
    });
  });
  Http http;
  std::vector<HttpResponse> answers;
  const auto id = http.post(server.url("/"), "{\"method\":\"getVersion\"}", 5000,
                            [&](const HttpResponse& r) { answers.push_back(r); });
  // post() itself must not call back, even if the server answers at once; the request stays
  // pending until a poll delivers it.
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(http.isPending(id));
  ASSERT_TRUE(pollUntil(http, [&] { return !answers.empty(); }));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].completed);
  EXPECT_EQ(answers[0].status, 201);
  EXPECT_EQ(answers[0].body, "application/json echo:{\"method\":\"getVersion\"}");
  EXPECT_EQ(http.pendingCount(), 0u);
  // One more poll shows that an answer is delivered once and not repeated.
  http.poll();
  EXPECT_EQ(answers.size(), 1u);
}

TEST(Http, PostTimeOutAndRefusedConnectionAreFailures) {
  LoopbackServer held([](httplib::Server& s, loom::test::Gate& hold) {
    // The handler waits at the gate, so the client's 300 ms run out before any answer is sent.
    s.Post("/", [&hold](const httplib::Request&, httplib::Response& res) {
      hold.wait();
      res.set_content("late", "text/plain");
    });
  });
  Http http;
  std::vector<HttpResponse> answers;
  http.post(held.url("/"), "{}", 300, [&](const HttpResponse& r) { answers.push_back(r); });
  // Nothing listens on this port. The generous 5000 ms make it likely that a failure here comes
  // from the refusal and not from the clock.
  http.post("http://127.0.0.1:" + std::to_string(loom::test::closedPort()) + "/", "{}", 5000,
            [&](const HttpResponse& r) { answers.push_back(r); });
  ASSERT_TRUE(pollUntil(http, [&] { return answers.size() == 2; }));
  // The two failures may come in either order, so both are held to the same checks: not completed,
  // and an error text to show.
  for (const HttpResponse& r : answers) {
    EXPECT_FALSE(r.completed);
    EXPECT_FALSE(r.error.empty());
  }
  EXPECT_EQ(http.pendingCount(), 0u);
}

TEST(Http, DownloadReportsBeganProgressEndedAndStoresTheFile) {
  constexpr size_t kSize = 300 * 1024;
  LoopbackServer server([](httplib::Server& s, loom::test::Gate&) { serveBytes(s, "/f", kSize); });
  const std::string dir = loom::test::makeTempDir("loom-http");
  Http http;
  Download d;
  http.download(server.url("/f"), dir + "/music.ogg", 5000, d.callback());
  ASSERT_TRUE(pollUntil(http, [&] { return d.done(); }));

  // At least Began, one Progress and Ended.
  ASSERT_GE(d.events.size(), 3u);
  EXPECT_EQ(d.events.front().phase, DownloadPhase::Began);
  EXPECT_EQ(d.events.front().status, 200);
  EXPECT_EQ(d.events.front().bytesExpected, static_cast<std::int64_t>(kSize));
  EXPECT_EQ(d.events.back().phase, DownloadPhase::Ended);
  std::int64_t last = 0;
  // The loop skips the first and last events. In between, the byte count must grow strictly, so no
  // Progress event may repeat an earlier count, and the last one must report the full size.
  for (size_t i = 1; i + 1 < d.events.size(); ++i) {
    EXPECT_EQ(d.events[i].phase, DownloadPhase::Progress);
    EXPECT_GT(d.events[i].bytesReceived, last);
    last = d.events[i].bytesReceived;
  }
  EXPECT_EQ(last, static_cast<std::int64_t>(kSize));
  const auto data = engine::files::readFile(dir + "/music.ogg");
  ASSERT_TRUE(data);
  ASSERT_EQ(data->size(), kSize);
  // 28 bytes reach past "z", so the pattern's wrap to "ab" is checked as well.
  EXPECT_EQ(data->substr(0, 28), "abcdefghijklmnopqrstuvwxyzab");
  EXPECT_EQ(entries(dir), std::vector<std::string>{"music.ogg"});  // no temporary left behind
}

// Every way a download can fail leaves nothing under the name, and no temporary either.
TEST(Http, FailedDownloadsLeaveNoFile) {
  // The four routes cover an error status with a body, a body shorter than promised, and an answer
  // that does not come in time. The fifth case, a refused connection, needs no route.
  LoopbackServer server([](httplib::Server& s, loom::test::Gate& hold) {
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("no such file", "text/plain");
    });
    s.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("oops", "text/plain");
    });
    serveBytes(s, "/cut", 200 * 1024, 50 * 1024);
    s.Get("/stall", [&hold](const httplib::Request&, httplib::Response& res) {
      hold.wait();
      res.set_content("late", "text/plain");
    });
  });
  struct Case {
    std::string url;
    // The status expected in the final event. /cut keeps 200 because its headers arrived before
    // the body broke off; 0 means that no status line came at all.
    long status;
  };
  const std::vector<Case> cases = {
      {server.url("/missing"), 404},
      {server.url("/broken"), 500},
      {server.url("/cut"), 200},
      {server.url("/stall"), 0},
      {"http://127.0.0.1:" + std::to_string(loom::test::closedPort()) + "/f", 0},
  };
  const std::string dir = loom::test::makeTempDir("loom-http");
  Http http;
  // Sized once, before any callback is handed out: growing the vector later would move the
  // Download objects the callbacks point to.
  std::vector<Download> downloads(cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    // 1000 ms is the limit that the stalled request has to run into; each download gets its own
    // file name, so a leftover can be traced to its case.
    http.download(cases[i].url, dir + "/file" + std::to_string(i), 1000, downloads[i].callback());
  }
  ASSERT_TRUE(pollUntil(http, [&] {
    for (const Download& d : downloads) {
      if (!d.done()) return false;
    }
    return true;
  }));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].url);
    const DownloadEvent& last = downloads[i].events.back();
    EXPECT_EQ(last.phase, DownloadPhase::Error);
    EXPECT_EQ(last.status, cases[i].status);
    EXPECT_FALSE(last.error.empty());
    for (const DownloadEvent& e : downloads[i].events) {
      // An error page must not look like the start of a file. /cut is exempt, since its 200 is a
      // proper beginning.
      if (cases[i].status >= 400) {
        EXPECT_NE(e.phase, DownloadPhase::Began);
      }
    }
  }
  EXPECT_TRUE(entries(dir).empty());
}

TEST(Http, FailedDownloadKeepsTheFileAlreadyThere) {
  LoopbackServer server(
      [](httplib::Server& s, loom::test::Gate&) { serveBytes(s, "/cut", 100 * 1024, 10 * 1024); });
  const std::string dir = loom::test::makeTempDir("loom-http");
  // The old file has to survive until a complete new one can take its place, so a download may not
  // write into it directly.
  ASSERT_TRUE(engine::files::writeFile(dir + "/jacket.jpg", "old jacket"));
  Http http;
  Download d;
  http.download(server.url("/cut"), dir + "/jacket.jpg", 5000, d.callback());
  ASSERT_TRUE(pollUntil(http, [&] { return d.done(); }));
  EXPECT_EQ(d.events.back().phase, DownloadPhase::Error);
  EXPECT_EQ(engine::files::readFile(dir + "/jacket.jpg"), "old jacket");
  EXPECT_EQ(entries(dir), std::vector<std::string>{"jacket.jpg"});
}

TEST(Http, CancelledAndDestroyedRequestsNeverCallBack) {
  LoopbackServer server([](httplib::Server& s, loom::test::Gate& hold) {
    s.Get("/stall", [&hold](const httplib::Request&, httplib::Response& res) {
      hold.wait();
      res.set_content("late", "text/plain");
    });
    s.Post("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("{}", "application/json");
    });
  });
  const std::string dir = loom::test::makeTempDir("loom-http");
  // Declared outside the block below, so the callbacks' reference stays valid while the client is
  // being destroyed.
  int calls = 0;
  {
    Http http;
    const auto quick =
        http.post(server.url("/"), "{}", 5000, [&](const HttpResponse&) { ++calls; });
    const auto slow = http.download(server.url("/stall"), dir + "/a", 5000,
                                    [&](const DownloadEvent&) { ++calls; });
    // The answer of `quick` may already be waiting in the client; cancel still silences it.
    http.waitForActivity(200);
    // The first cancel finds the request even if its answer has arrived but was not delivered; the
    // second finds nothing and returns false. The other request is untouched.
    EXPECT_TRUE(http.cancel(quick));
    EXPECT_FALSE(http.cancel(quick));
    EXPECT_FALSE(http.isPending(quick));
    EXPECT_TRUE(http.isPending(slow));
    // Up to 200 ms of further polling gives a wrongly kept answer the chance to surface.
    for (int i = 0; i < 20; ++i) {
      http.waitForActivity(10);
      http.poll();
    }
    // Left pending on purpose: the destructor drops it.
    http.download(server.url("/stall"), dir + "/b", 5000, [&](const DownloadEvent&) { ++calls; });
    http.poll();
  }
  // Checked after the client is gone, so a callback made from its destructor would count too.
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(entries(dir).empty());
}

// Whichever of two answers comes first cancels the other, even when both arrived in the same
// poll(), and starts a third request from inside its callback.
TEST(Http, CallbacksMayCancelOthersAndStartNewRequests) {
  LoopbackServer server([](httplib::Server& s, loom::test::Gate&) {
    s.Post("/", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.body, "text/plain");
    });
  });
  Http http;
  std::vector<std::string> bodies;
  // The callbacks read this array by reference. Both ids are set by then, because callbacks run
  // only inside poll() and polling starts after the loop.
  engine::RequestId ids[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    // `i` is captured by value, since the loop variable is gone when the callback runs; the rest
    // is captured by reference.
    ids[i] = http.post(server.url("/"), i == 0 ? "a" : "b", 5000, [&, i](const HttpResponse& r) {
      bodies.push_back(r.body);
      // cancel must return true: the other request still counts as pending even when its answer
      // came in the same poll().
      EXPECT_TRUE(http.cancel(ids[1 - i]));
      http.post(server.url("/"), "c", 5000,
                [&](const HttpResponse& c) { bodies.push_back(c.body); });
    });
  }
  // Waiting for no pending requests matters as much as the two bodies: a cancelled request that
  // still answered would add further bodies and fail the size check.
  ASSERT_TRUE(pollUntil(http, [&] { return http.pendingCount() == 0 && bodies.size() >= 2; }));
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_TRUE(bodies[0] == "a" || bodies[0] == "b");
  EXPECT_EQ(bodies[1], "c");
}

TEST(Http, HttpsVerifiesTheServerCertificate) {
  const auto& certs = loom::test::testCerts();
  ASSERT_TRUE(certs.ok) << "openssl could not make the test certificates";
  LoopbackServer server(
      [](httplib::Server& s, loom::test::Gate&) {
        s.Post("/", [](const httplib::Request&, httplib::Response& res) {
          res.set_content("{\"version\":1014}", "application/json");
        });
      },
      std::make_unique<httplib::SSLServer>(certs.certFile.c_str(), certs.keyFile.c_str()));
  ASSERT_GT(server.port(), 0);

  // Two clients differ only in the CA file. The test certificate is signed by a CA that the system
  // does not know, so the default client has to reject the same server.
  Http trusting(engine::HttpSettings{certs.caFile});
  Http plain;
  std::vector<HttpResponse> withCa, withoutCa;
  trusting.post(server.url("/", "https"), "{}", 5000,
                [&](const HttpResponse& r) { withCa.push_back(r); });
  plain.post(server.url("/", "https"), "{}", 5000,
             [&](const HttpResponse& r) { withoutCa.push_back(r); });
  // Each client delivers only from its own poll(), so they are waited for one after the other.
  ASSERT_TRUE(pollUntil(trusting, [&] { return !withCa.empty(); }));
  ASSERT_TRUE(pollUntil(plain, [&] { return !withoutCa.empty(); }));
  EXPECT_TRUE(withCa[0].completed) << withCa[0].error;
  EXPECT_EQ(withCa[0].body, "{\"version\":1014}");
  EXPECT_FALSE(withoutCa[0].completed);
  // The text must name the certificate, so that a refused connection or a time-out cannot pass for
  // a rejected one.
  EXPECT_NE(withoutCa[0].error.find("certificate"), std::string::npos) << withoutCa[0].error;
}

}  // namespace

// A body counts only when its end is known: a length met, or chunks that close properly. One
// that stops with the connection may be any part of the file.
TEST(Http, ADownloadWhoseEndCannotBeToldIsAnError) {
  LoopbackServer server([](httplib::Server& s, loom::test::Gate&) {
    s.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream",
                                       [](size_t offset, httplib::DataSink& sink) {
                                         // Chunks of 16 KiB go out at offsets 0, 16384, 32768 and
                                         // 49152. At 65536 done() sends the closing chunk, which
                                         // is how the client learns that the body is complete.
                                         if (offset >= 64 * 1024) {
                                           sink.done();
                                           return true;
                                         }
                                         const std::string chunk(16 * 1024, 'c');
                                         sink.write(chunk.data(), chunk.size());
                                         return true;
                                       });
    });
  });
  loom::test::FaultServer unframed(loom::test::Fault::CutShort);
  const std::string dir = loom::test::makeTempDir("loom-http");
  Http http;
  Download chunked, cut;
  http.download(server.url("/chunked"), dir + "/chart", 5000, chunked.callback());
  http.download(unframed.baseUrl() + "/chart", dir + "/cut", 5000, cut.callback());
  ASSERT_TRUE(pollUntil(http, [&] { return chunked.done() && cut.done(); }));
  EXPECT_EQ(chunked.events.back().phase, DownloadPhase::Ended);
  // The content is compared as well as the phase, so a body that lost a chunk would not pass.
  EXPECT_EQ(engine::files::readFile(dir + "/chart"), std::string(64 * 1024, 'c'));
  EXPECT_EQ(cut.events.back().phase, DownloadPhase::Error);
  EXPECT_NE(cut.events.back().error.find("cut short"), std::string::npos)
      << cut.events.back().error;
  EXPECT_EQ(entries(dir), std::vector<std::string>{"chart"});
}

// One client's requests to one server share a connection: no new handshake per file.
TEST(Http, RequestsToOneServerReuseTheConnection) {
  // Both are declared before the server and so are destroyed after it; its handlers refer to them
  // until it stops.
  std::vector<int> ports;
  std::mutex mutex;
  LoopbackServer server([&](httplib::Server& s, loom::test::Gate&) {
    auto note = [&](const httplib::Request& req) {
      // Handlers run on the server's threads, so the list is shared with the test's own thread.
      std::lock_guard<std::mutex> lock(mutex);
      // The remote port is the client's end of the connection. A new connection would normally
      // come from another port, so equal ports mean that one was reused.
      ports.push_back(req.remote_port);
    };
    s.Get("/f", [note](const httplib::Request& req, httplib::Response& res) {
      note(req);
      res.set_content(std::string(32 * 1024, 'f'), "application/octet-stream");
    });
    s.Post("/", [note](const httplib::Request& req, httplib::Response& res) {
      note(req);
      res.set_content("{}", "application/json");
    });
  });
  const std::string dir = loom::test::makeTempDir("loom-http");
  Http http;
  for (int i = 0; i < 3; ++i) {
    // One download at a time: requests running side by side could each need a connection of their
    // own.
    Download d;
    http.download(server.url("/f"), dir + "/f" + std::to_string(i), 5000, d.callback());
    ASSERT_TRUE(pollUntil(http, [&] { return d.done(); }));
    EXPECT_EQ(d.events.back().phase, DownloadPhase::Ended);
  }
  bool answered = false;
  // A POST follows the three GETs to show that reuse does not depend on the method or path.
  http.post(server.url("/"), "{}", 5000, [&](const HttpResponse& r) { answered = r.completed; });
  ASSERT_TRUE(pollUntil(http, [&] { return answered; }));
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_EQ(ports.size(), 4u);
  for (int port : ports) EXPECT_EQ(port, ports[0]);
}
