// The reference server as a process: its methods, its file tree and its refusals.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/io/files.h"
#include "support/server_process.h"

namespace {

using loom::test::ServerProcess;
namespace fs = std::filesystem;

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = loom::test::makeTempDir("loom-server");
    const std::string tracks = root_ + "/DataDownload/TrackData";
    ASSERT_TRUE(engine::files::makeDirs(tracks + "/startingpoint"));
    ASSERT_TRUE(engine::files::writeFile(tracks + "/startingpoint/01.bms", "#BPM 160\n"));
    ASSERT_TRUE(engine::files::writeFile(tracks + "/abc.ogg", std::string("\0\x01\x02", 3)));
    ASSERT_TRUE(engine::files::writeFile(root_ + "/DataDownload/secret.txt", "secret"));
    ASSERT_TRUE(engine::files::writeFile(root_ + "/../loom-outside.txt", "outside"));
    fs::create_symlink(root_ + "/DataDownload/secret.txt", tracks + "/out.bms");
    fs::create_symlink(tracks + "/startingpoint/01.bms", tracks + "/in.bms");
    server_.emplace(std::vector<std::string>{"--root", root_});
    ASSERT_TRUE(server_->ok()) << server_->error();
    client_.emplace("127.0.0.1", server_->port());
  }

  httplib::Result post(const std::string& body) {
    return client_->Post("/", body, "application/json");
  }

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
  EXPECT_EQ(music->body, std::string("\0\x01\x02", 3));
  EXPECT_EQ(music->get_header_value("Content-Type"), "audio/ogg");
  // A link that stays inside the tree is served like the file.
  auto linked = client_->Get("/DataDownload/TrackData/in.bms");
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->status, 200);
}

TEST_F(ServerTest, RefusesPathsOutsideTheTrackTree) {
  struct Case {
    const char* path;
    int status;
  };
  const Case cases[] = {
      {"/DataDownload/TrackData/../secret.txt", 403},
      {"/DataDownload/TrackData/../../../loom-outside.txt", 403},
      {"/DataDownload/TrackData/%2e%2e/secret.txt", 403},
      {"/DataDownload/TrackData/%2E%2E%2Fsecret.txt", 403},
      {"/DataDownload/TrackData/startingpoint/..%2f..%2fsecret.txt", 403},
      {"/DataDownload/TrackData/out.bms", 403},  // a link leading out
      {"/DataDownload/TrackData/startingpoint/09.bms", 404},
      {"/DataDownload/TrackData/startingpoint", 404},  // a folder is not a file
      {"/DataDownload/TrackData/", 404},
      {"/DataDownload/secret.txt", 404},
      {"/", 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto res = client_->Get(c.path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->body.find("secret"), std::string::npos);
    EXPECT_EQ(res->body.find("outside"), std::string::npos);
  }
}

TEST_F(ServerTest, BadRequestsGetAJsonError) {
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
  EXPECT_EQ(nlohmann::json::parse(res->body), (nlohmann::json{{"version", 1014}}));
  EXPECT_EQ(server_->stop(), 0);
  EXPECT_FALSE(client_->Get("/DataDownload/TrackData/abc.ogg"));
}

TEST(ServerOptions, RefusesBadFlags) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--port", "70000"}, {"--cert", "a.pem"}, {"--frobnicate", "1"}}) {
    ServerProcess server(args);
    EXPECT_FALSE(server.ok());
  }
}

}  // namespace
