// The reference server as a process: its methods, its file tree and its refusals.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/io/files.h"
#include "support/run_command.h"
#include "support/server_process.h"

namespace {

using loom::test::ServerProcess;
namespace fs = std::filesystem;

// Each test gets its own file tree, server process and client from SetUp. gtest skips the test
// body when an ASSERT in SetUp fails, so the tests can use both optionals without checking them.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = loom::test::makeTempDir("loom-server");
    const std::string tracks = root_ + "/DataDownload/TrackData";
    ASSERT_TRUE(engine::files::makeDirs(tracks + "/startingpoint"));
    ASSERT_TRUE(engine::files::writeFile(tracks + "/startingpoint/01.bms", "#BPM 160\n"));
    // The length 3 is needed: the data starts with a NUL byte, and a string built from the bare
    // literal would end there and be empty.
    ASSERT_TRUE(engine::files::writeFile(tracks + "/abc.ogg", std::string("\0\x01\x02", 3)));
    // This lies one level above TrackData. Its text is a marker: the refusal tests search answers
    // for the word, so a leak shows up whatever the status says.
    ASSERT_TRUE(engine::files::writeFile(root_ + "/DataDownload/secret.txt", "secret"));
    // This lies beside the root, not in it. From TrackData it takes three steps up: to
    // DataDownload, to the root, to the root's parent.
    ASSERT_TRUE(engine::files::writeFile(root_ + "/../loom-outside.txt", "outside"));
    ASSERT_TRUE(engine::files::makeDirs(tracks + "/outlink"));
    ASSERT_TRUE(engine::files::makeDirs(tracks + "/inlink"));
    // The link's own name is one the server would serve, so only the place it leads to can get it
    // refused.
    fs::create_symlink(root_ + "/DataDownload/secret.txt", tracks + "/outlink/01.bms");
    fs::create_symlink(tracks + "/startingpoint/01.bms", tracks + "/inlink/01.bms");
    // Files that sit in the tree but are no track data.
    ASSERT_TRUE(engine::files::makeDirs(tracks + "/.git"));
    // These carry the marker text too, so serving one of them by mistake is caught by its body as
    // well as by its status.
    for (const char* stray :
         {".git/config", "startingpoint/01.bms~", "startingpoint/.02.bms", ".abc.ogg",
          "abc.ogg.bak", "startingpoint/notes.txt", "startingpoint/jacket.png"})
      ASSERT_TRUE(engine::files::writeFile(tracks + "/" + stray, "secret"));
    // The server starts once the tree is complete, and the client comes last because it needs the
    // port of the running server.
    server_.emplace(std::vector<std::string>{"--root", root_});
    ASSERT_TRUE(server_->ok()) << server_->error();
    client_.emplace("127.0.0.1", server_->port());
  }

  // Method calls all go to the root path. The result is empty when no HTTP answer came, so callers
  // check it before they look at the status.
  httplib::Result post(const std::string& body) {
    return client_->Post("/", body, "application/json");
  }

  // Members are destroyed in reverse order, so the client goes before the server it talks to. Both
  // are optionals because their arguments are known only once SetUp has run.
  std::string root_;
  std::optional<ServerProcess> server_;
  std::optional<httplib::Client> client_;
};

TEST_F(ServerTest, ServesTrackFilesAsStored) {
  auto chart = client_->Get("/DataDownload/TrackData/startingpoint/01.bms");
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->status, 200);
  EXPECT_EQ(chart->body, "#BPM 160\n");
  auto music = client_->Get("/DataDownload/TrackData/abc.ogg");
  ASSERT_TRUE(music);
  EXPECT_EQ(music->status, 200);
  // Again the length is explicit, so that the comparison covers all three bytes, the leading NUL
  // included.
  EXPECT_EQ(music->body, std::string("\0\x01\x02", 3));
  EXPECT_EQ(music->get_header_value("Content-Type"), "audio/ogg");
  // A link that stays inside the tree is served like the file.
  auto linked = client_->Get("/DataDownload/TrackData/inlink/01.bms");
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->status, 200);
}

// The statuses tell the cases apart: 403 for a path that leads out of the track tree, 404 for one
// that names nothing served, 400 for an encoded NUL in the name.
TEST_F(ServerTest, RefusesPathsOutsideTheTrackTree) {
  struct Case {
    const char* path;
    int status;
  };
  // The encoded forms must end like the plain ones. For example, "%2E%2E%2Fsecret.txt" decodes to
  // "../secret.txt", which is DataDownload/secret.txt. The same file asked for directly, without
  // any step up, is a plain 404.
  const Case cases[] = {
      {"/DataDownload/TrackData/../secret.txt", 403},
      {"/DataDownload/TrackData/../../../loom-outside.txt", 403},
      {"/DataDownload/TrackData/%2e%2e/secret.txt", 403},
      {"/DataDownload/TrackData/%2E%2E%2Fsecret.txt", 403},
      {"/DataDownload/TrackData/startingpoint/..%2f..%2fsecret.txt", 403},
      {"/DataDownload/TrackData/outlink/01.bms", 403},  // a link leading out
      {"/DataDownload/TrackData/startingpoint/09.bms", 404},
      {"/DataDownload/TrackData/startingpoint", 404},  // a folder is not a file
      {"/DataDownload/TrackData/", 404},
      {"/DataDownload/secret.txt", 404},
      {"/", 404},
      {"/DataDownload/TrackData/startingpoint/01.bms%00.txt", 400},
      // Only the three kinds of track file.
      {"/DataDownload/TrackData/.git/config", 404},
      {"/DataDownload/TrackData/startingpoint/01.bms~", 404},
      {"/DataDownload/TrackData/startingpoint/01.bms%7e", 404},
      {"/DataDownload/TrackData/startingpoint/.02.bms", 404},
      {"/DataDownload/TrackData/.abc.ogg", 404},
      {"/DataDownload/TrackData/abc.ogg.bak", 404},
      {"/DataDownload/TrackData/startingpoint/notes.txt", 404},
      {"/DataDownload/TrackData/startingpoint/jacket.png", 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto res = client_->Get(c.path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    // Several of the paths contain these words themselves, so an error text that repeats the
    // requested path fails here as well as a leaked file.
    EXPECT_EQ(res->body.find("secret"), std::string::npos);
    EXPECT_EQ(res->body.find("outside"), std::string::npos);
  }
}

TEST_F(ServerTest, BadRequestsGetAJsonError) {
  // In order: an unknown method, JSON cut short, an array where an object is needed, an object
  // without a method, sendLog without its log text, and an empty body.
  const char* bodies[] = {
      "{\"method\": \"getScore\"}", "{\"method\": ",
      "[\"getVersion\"]",           "{\"log\": \"x\"}",
      "{\"method\": \"sendLog\"}",  "",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    auto res = post(body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    // With exceptions switched off, text that is not JSON gives a discarded value. That is no
    // object, so the next check fails and prints the body instead of throwing.
    const auto answer = nlohmann::json::parse(res->body, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << res->body;
    EXPECT_TRUE(answer["error"].is_string());
  }
  EXPECT_EQ(nlohmann::json::parse(post("{\"method\": \"getScore\"}")->body)["error"],
            "unknown method: getScore");
  EXPECT_EQ(nlohmann::json::parse(post("{\"method\": ")->body)["error"], "malformed JSON");
}

TEST_F(ServerTest, AnswersVersionAndStopsCleanlyOnSigterm) {
  auto res = post("{\"method\": \"getVersion\"}");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // Whole objects are compared, so an extra field in the answer fails too. The fixture passes no
  // --version, so 1014 is the server's default.
  EXPECT_EQ(nlohmann::json::parse(res->body), (nlohmann::json{{"version", 1014}}));
  EXPECT_EQ(server_->stop(), 0);
  // An empty result means that no HTTP answer came at all; a server still running would give a
  // non-empty one even for a 404.
  EXPECT_FALSE(client_->Get("/DataDownload/TrackData/abc.ogg"));
}

// The highest TCP port is 65535, so 70000 is out of range. The second case names a certificate
// without a key, the third a flag that does not exist.
TEST(ServerOptions, RefusesBadFlags) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--port", "70000"}, {"--cert", "a.pem"}, {"--frobnicate", "1"}}) {
    ServerProcess server(args);
    EXPECT_FALSE(server.ok());
  }
}

}  // namespace

// The web build's site beside the track data, on one origin.
TEST(ServerSite, ServesTheWebSiteWithItsTypesAndNothingElse) {
  const std::string root = loom::test::makeTempDir("loom-site-root");
  const std::string site = root + "/site";
  ASSERT_TRUE(engine::files::makeDirs(root + "/DataDownload/TrackData/t"));
  ASSERT_TRUE(engine::files::writeFile(root + "/DataDownload/TrackData/t/01.bms", "#BPM 1\n"));
  ASSERT_TRUE(engine::files::makeDirs(site + "/sub"));
  ASSERT_TRUE(engine::files::makeDirs(site + "/.git"));
  // The "packed" bodies are plain text under a .gz name, so a test can tell from the bytes which
  // file was sent. Names that must not be served hold the marker "secret".
  const std::pair<const char*, const char*> files[] = {
      {"index.html", "<html>"}, {"sub/index.html", "<sub>"},     {"game.wasm", "wasm"},
      {"game.js", "plain js"},  {"game.js.gz", "packed js"},     {"app.webmanifest", "{}"},
      {".env", "secret"},       {".git/config", "secret"},       {"old.js~", "secret"},
      {"tool.exe", "secret"},   {"only.json.gz", "packed json"},
  };
  for (const auto& [name, body] : files)
    ASSERT_TRUE(engine::files::writeFile(site + "/" + name, body));
  // The file has a servable type but lies one level above the site, so the link to it tests where
  // it leads, not what it is called.
  ASSERT_TRUE(engine::files::writeFile(root + "/secret.js", "secret"));
  fs::create_symlink(root + "/secret.js", site + "/link.js");
  ServerProcess server({"--root", root, "--site", site});
  ASSERT_TRUE(server.ok()) << server.error();

  // A null body marks a refusal: then only the status and the absence of the marker are checked.
  struct Case {
    const char* path;
    bool gzip;
    int status;
    const char* type;
    const char* body;
  };
  // "/game.js" appears twice because the packed file is chosen by what the request accepts.
  // "/only.json" exists only packed, so it is a 404 for a request that does not accept gzip.
  const Case cases[] = {
      {"/", false, 200, "text/html; charset=utf-8", "<html>"},
      {"/sub/", false, 200, "text/html; charset=utf-8", "<sub>"},
      {"/game.wasm", false, 200, "application/wasm", "wasm"},
      {"/game.js", false, 200, "text/javascript; charset=utf-8", "plain js"},
      {"/game.js", true, 200, "text/javascript; charset=utf-8", "packed js"},
      {"/app.webmanifest", false, 200, "application/manifest+json", "{}"},
      {"/only.json", true, 200, "application/json", "packed json"},
      {"/only.json", false, 404, nullptr, nullptr},
      {"/.env", false, 404, nullptr, nullptr},
      {"/.git/config", false, 404, nullptr, nullptr},
      {"/old.js~", false, 404, nullptr, nullptr},
      {"/tool.exe", false, 404, nullptr, nullptr},
      {"/missing.js", false, 404, nullptr, nullptr},
      {"/link.js", false, 403, nullptr, nullptr},
      {"/%2e%2e/secret.js", false, 403, nullptr, nullptr},
      {"/DataDownload/TrackData/t/01.bms", false, 200, "text/plain; charset=utf-8", "#BPM 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.gzip ? " gzip" : ""));
    // curl, which leaves a gzip body as it came.
    const auto res = loomtest::runCommand(
        "curl -s -D - " + std::string(c.gzip ? "-H 'Accept-Encoding: br, gzip;q=0.8' " : "") +
        server.baseUrl() + c.path);
    ASSERT_EQ(res.code, 0);
    // rfind with position 0 can match only at the start, so this asks whether the output begins
    // with the status line.
    EXPECT_EQ(res.out.rfind("HTTP/1.1 " + std::to_string(c.status), 0), 0u) << res.out;
    EXPECT_EQ(res.out.find("secret"), std::string::npos);
    if (!c.body) continue;
    // curl writes the headers and then the body to the same output, so the first empty line
    // divides them. Its four characters stay in the head, which lets the search below find "\r\n"
    // even after the last header.
    const std::size_t bodyAt = res.out.find("\r\n\r\n") + 4;
    EXPECT_EQ(res.out.substr(bodyAt), c.body);
    const std::string head = res.out.substr(0, bodyAt);
    EXPECT_NE(head.find("Content-Type: " + std::string(c.type) + "\r\n"), std::string::npos)
        << head;
    // The expected body already tells which file should have come, so the encoding header must be
    // present for "packed js" and absent for "plain js".
    const bool packed = std::string(c.body).rfind("packed", 0) == 0;
    EXPECT_EQ(head.find("Content-Encoding: gzip") != std::string::npos, packed) << head;
  }
  // GET on "/" gives the site's index page, while POST on the same path must still reach the
  // method calls.
  httplib::Client client("127.0.0.1", server.port());
  auto method = client.Post("/", "{\"method\": \"getVersion\"}", "application/json");
  ASSERT_TRUE(method);
  EXPECT_EQ(method->status, 200);
}

// Two servers run side by side: one allows two origins, given by repeating the flag, and the other
// allows none.
TEST(ServerCors, AnswersPreflightsOfConfiguredOriginsOnly) {
  const std::string root = loom::test::makeTempDir("loom-cors-root");
  ServerProcess open({"--root", root, "--cors-origin", "https://play.example", "--cors-origin",
                      "http://127.0.0.1:8000"});
  ASSERT_TRUE(open.ok()) << open.error();
  ServerProcess closed({"--root", root});
  ASSERT_TRUE(closed.ok()) << closed.error();
  struct Case {
    ServerProcess* server;
    const char* origin;
    bool allowed;
  };
  const Case cases[] = {
      {&open, "https://play.example", true},    {&open, "http://127.0.0.1:8000", true},
      {&open, "https://evil.example", false},   {&open, "https://play.example.evil", false},
      {&closed, "https://play.example", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin);
    httplib::Client client("127.0.0.1", c.server->port());
    const httplib::Headers preflight = {{"Origin", c.origin},
                                        {"Access-Control-Request-Method", "POST"},
                                        {"Access-Control-Request-Headers", "content-type"}};
    auto pre = client.Options("/", preflight);
    ASSERT_TRUE(pre);
    EXPECT_EQ(pre->status, c.allowed ? 204 : 405);
    // A missing header reads as an empty string, so for a refused origin this checks that the
    // header is absent.
    EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Origin"), c.allowed ? c.origin : "");
    if (c.allowed) {
      EXPECT_NE(pre->get_header_value("Access-Control-Allow-Methods").find("POST"),
                std::string::npos);
      EXPECT_NE(pre->get_header_value("Access-Control-Allow-Headers").find("Content-Type"),
                std::string::npos);
    }
    // The request itself is answered with 200 for any of these origins. Only the header differs,
    // and it is the browser that withholds the answer from the page when the header is missing.
    auto post = client.Post("/", {{"Origin", c.origin}}, "{\"method\": \"getVersion\"}",
                            "application/json");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 200);
    EXPECT_EQ(post->get_header_value("Access-Control-Allow-Origin"), c.allowed ? c.origin : "");
  }
  // An origin is a scheme, a host and an optional port. One with a path could never equal what a
  // browser sends, so the server refuses to start with it.
  ServerProcess bad({"--root", root, "--cors-origin", "https://play.example/path"});
  EXPECT_FALSE(bad.ok());
}
