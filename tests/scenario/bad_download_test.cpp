// The game binary against a resource server that gets a download wrong in every way we know:
// the developer run ends non-zero with one clear line, nothing bad stays in the documents or
// the caches, and the next start against the reference server plays the track.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/assets.h"
#include "engine/io/files.h"
#include "engine/io/image_probe.h"
#include "support/fault_server.h"
#include "support/http_polling.h"
#include "support/run_command.h"
#include "support/server_process.h"

namespace fs = std::filesystem;
using loom::test::Fault;

namespace {

loomtest::CommandRun runGame(const std::string& args) {
  return loomtest::runCommand(std::string(LOOM_TEST_BINARY_DIR) + "/tenvra-loom " + args + " 2>&1");
}

std::string playArgs(const std::string& data, const std::string& resourceServer, int frames) {
  // The game server is a closed port: its log lines are dropped, as the game does offline.
  return "--headless --data-dir " + data + " --server http://127.0.0.1 --server-port " +
         std::to_string(loom::test::closedPort()) + " --resource-server " + resourceServer +
         " --play startingpoint --diff 1 --frames " + std::to_string(frames);
}

// Names of every file under `dir`, relative to it.
std::vector<std::string> filesUnder(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) names.push_back(fs::relative(it->path(), dir).string());
  return names;
}

class BadDownload : public ::testing::TestWithParam<Fault> {};

TEST_P(BadDownload, EndsClearlyKeepsNothingBadAndTheNextStartPlays) {
  if (!fs::exists(fs::path(LOOM_TEST_SERVER_ROOT) / "DataDownload")) GTEST_SKIP() << "no content";
  loom::test::ServerProcess good({"--root", LOOM_TEST_SERVER_ROOT});
  ASSERT_TRUE(good.ok()) << good.error();
  const Fault fault = GetParam();
  {
    const std::string data = loom::test::makeTempDir("loom-bad-download");
    {
      loom::test::FaultServer bad(fault);
      ASSERT_TRUE(bad.ok());
      // Enough frames for the slow drip to stall out (5 s without a byte a second).
      const auto run = runGame(playArgs(data, bad.baseUrl(), 1500));
      EXPECT_NE(run.code, 0) << run.out;
      EXPECT_NE(run.out.find("tenvra-loom: could not fetch the track startingpoint for the play"),
                std::string::npos)
          << run.out;
      EXPECT_EQ(run.out.find("playScene called."), std::string::npos) << run.out;
      EXPECT_GT(bad.requests(), 0);
    }
    // Only the settings and the local user file: no music, jacket or part of either.
    for (const std::string& name : filesUnder(data + "/documents")) {
      EXPECT_EQ(name.find(".ogg"), std::string::npos) << name;
      EXPECT_EQ(name.find(".jpg"), std::string::npos) << name;
      EXPECT_EQ(name.find(".part-"), std::string::npos) << name;
    }
    EXPECT_TRUE(filesUnder(data + "/caches").empty());

    const auto again = runGame(playArgs(data, good.baseUrl(), 300));
    EXPECT_EQ(again.code, 0) << again.out;
    EXPECT_NE(again.out.find("playScene called."), std::string::npos) << again.out;
    EXPECT_TRUE(fs::exists(data + "/documents/startingpoint_J.jpg"));
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, BadDownload, ::testing::ValuesIn(loom::test::kAllFaults),
                         [](const auto& info) { return loom::test::faultName(info.param); });

TEST(BadDownloadRun, RunThatEndsMidDownloadExitsNonZero) {
  if (!fs::exists(fs::path(LOOM_TEST_SERVER_ROOT) / "DataDownload")) GTEST_SKIP() << "no content";
  const std::string data = loom::test::makeTempDir("loom-bad-download");
  loom::test::FaultServer drip(Fault::SlowDrip);
  const auto run = runGame(playArgs(data, drip.baseUrl(), 5));
  EXPECT_EQ(run.code, 1) << run.out;
  EXPECT_NE(run.out.find("tenvra-loom: the run ended before the track was fetched"),
            std::string::npos)
      << run.out;
}

}  // namespace

namespace {

// Half a jacket with no length looks like a whole, shorter file to the transfer; it is refused,
// and the next start fetches the real one.
TEST(BadDownloadRun, ACutJacketIsNeverKept) {
  if (!fs::exists(fs::path(LOOM_TEST_SERVER_ROOT) / "DataDownload")) GTEST_SKIP() << "no content";
  const std::string data = loom::test::makeTempDir("loom-cut-jacket");
  {
    loom::test::FaultServer cut(Fault::CutJacket);
    const auto run = runGame(playArgs(data, cut.baseUrl(), 300));
    EXPECT_NE(run.code, 0) << run.out;
    EXPECT_NE(run.out.find("Network Error : transfer may be cut short"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("playScene called."), std::string::npos) << run.out;
  }
  EXPECT_FALSE(fs::exists(data + "/documents/startingpoint_J.jpg"));
  for (const std::string& name : filesUnder(data + "/documents"))
    EXPECT_EQ(name.find(".part-"), std::string::npos) << name;

  loom::test::ServerProcess good({"--root", LOOM_TEST_SERVER_ROOT});
  ASSERT_TRUE(good.ok()) << good.error();
  const auto again = runGame(playArgs(data, good.baseUrl(), 300));
  EXPECT_EQ(again.code, 0) << again.out;
  EXPECT_NE(again.out.find("playScene called."), std::string::npos) << again.out;
  EXPECT_EQ(engine::files::readFile(data + "/documents/startingpoint_J.jpg"),
            engine::files::readFile(std::string(LOOM_TEST_SERVER_ROOT) +
                                    "/DataDownload/TrackData/startingpoint/jacket.jpg"));
}

// Every jacket of the catalogue as large as the bounds allow, the way a hostile server would
// send them: music select still opens within the memory the real jackets take, give or take.
TEST(BadDownloadRun, MusicSelectWithEveryJacketHugeStaysSmall) {
  if (!fs::exists(fs::path(LOOM_TEST_SERVER_ROOT) / "DataDownload")) GTEST_SKIP() << "no content";
  const std::string data = loom::test::makeTempDir("loom-huge-jackets");
  // The first track's comes through the game; the rest stand stored whole, as an earlier build
  // kept them.
  {
    loom::test::FaultServer huge(Fault::HugeJackets);
    const auto run = runGame(playArgs(data, huge.baseUrl(), 300));
    ASSERT_EQ(run.code, 0) << run.out;
    const auto kept = engine::files::readFile(data + "/documents/startingpoint_J.jpg");
    ASSERT_TRUE(kept);
    const auto size = engine::probeImageSize(*kept);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, engine::kOutsideImageSide);
  }
  const std::string jpeg = loom::test::makeJpeg(loom::test::kHugeJacketSide);
  int jackets = 0;
  for (const auto& e :
       fs::directory_iterator(fs::path(LOOM_TEST_SERVER_ROOT) / "DataDownload/TrackData")) {
    const std::string id = e.path().filename().string();
    if (!e.is_directory() || id == "startingpoint") continue;
    ASSERT_TRUE(engine::files::writeFile(data + "/documents/" + id + "_J.jpg", jpeg));
    ++jackets;
  }
  ASSERT_GE(jackets, 20);
  const auto run = runGame(
      "--headless --stats --data-dir " + data + " --server http://127.0.0.1 --server-port " +
      std::to_string(loom::test::closedPort()) + " --resource-server http://127.0.0.1:" +
      std::to_string(loom::test::closedPort()) + " --scene musicSelect --frames 240");
  ASSERT_EQ(run.code, 0) << run.out;
  const std::size_t at = run.out.rfind(" resident ");
  ASSERT_NE(at, std::string::npos) << run.out;
  const double resident = std::stod(run.out.substr(at + 10));
  // The real jackets take it to about 90 MB; whole 4096-pixel jackets took it past 1.4 GB.
  EXPECT_LT(resident, 300.0) << run.out.substr(at);
  EXPECT_EQ(run.out.find("Image memory budget reached"), std::string::npos) << run.out;
}

}  // namespace
