// The game binary plays a downloaded track by keys, headless against the reference server; the
// replay it keeps in its documents directory, re-run by the chart tool on the chart the server
// served, gives the very score and rate the result screen shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/io/files.h"
#include "storage/replay_store.h"
#include "support/run_command.h"
#include "support/server_process.h"

namespace fs = std::filesystem;

namespace {

// The result's score and rate: the rate is the one "dd.dd%" text, the score stands in its row.
std::pair<std::string, std::string> scoreAndRate(const std::string& dump) {
  std::istringstream in(dump);
  std::vector<std::tuple<int, int, std::string>> texts;
  int x = 0, y = 0;
  std::string rest;
  while (in >> x >> y && std::getline(in, rest)) texts.emplace_back(x, y, rest.substr(1));
  const std::regex rate(R"(\d{2,3}\.\d{2}%)");
  for (const auto& [rx, ry, text] : texts) {
    if (!std::regex_match(text, rate)) continue;
    for (const auto& [sx, sy, value] : texts)
      if (std::abs(sy - ry) <= 4 && sx < rx) return {value, text};
  }
  return {};
}

TEST(ReplayProcess, TheKeptReplayReRunsToTheResultScreensOutcome) {
  if (!fs::exists(fs::path(LOOM_TEST_SERVER_ROOT) / "DataDownload")) GTEST_SKIP() << "no content";
  loom::test::ServerProcess server({"--root", LOOM_TEST_SERVER_ROOT});
  ASSERT_TRUE(server.ok()) << server.error();
  const std::string data = loom::test::makeTempDir("loom-replay-process");

  // Music select's tutorial, the first track's files, start, the play's tutorial; then a hand on
  // the six lane keys for a minute, pressing and holding unevenly.
  std::ofstream script(data + "/keys.txt");
  script << "2000 tap 360 925\n4000 tap 360 925\n6000 tap 360 925\n7500 tap 200 835\n"
            "9500 press return\n11500 tap 360 925\n13500 tap 360 925\n15500 tap 360 925\n"
            "17500 tap 360 925\n";
  const char* keys[] = {"s", "d", "f", "j", "k", "l"};
  for (int i = 0; i < 240; ++i) {
    const int t = 24000 + i * 250 + (i * 37) % 90;
    const char* k = keys[(i * 5) % 6];
    script << t << " key " << k << " down\n" << t + 60 + (i % 4) * 70 << " key " << k << " up\n";
  }
  script.close();
  const auto run = loomtest::runCommand(
      std::string(LOOM_TEST_BINARY_DIR) +
      "/tenvra-loom --headless --scene musicSelect --data-dir " + data +
      " --server http://127.0.0.1 --server-port " + std::to_string(server.port()) +
      " --resource-server " + server.baseUrl() + " --inputs " + data +
      "/keys.txt --frames 10800 --dump-texts " + data + "/texts.txt 2>&1");
  ASSERT_EQ(run.code, 0) << run.out;
  ASSERT_NE(run.out.find("result called."), std::string::npos) << run.out;
  const std::string texts = engine::files::readFile(data + "/texts.txt").value_or("");
  const auto [score, rate] = scoreAndRate(texts);
  ASSERT_FALSE(score.empty()) << texts;

  // The first track's easy chart, as the server serves it.
  const auto catalogue = nlohmann::json::parse(
      engine::files::readFile(std::string(LOOM_TEST_RESOURCE_DIR) + "/res/datas/trackData.json")
          .value_or(""));
  const std::string track = catalogue["index"][0];
  const std::string level = catalogue["tracks"][track]["diff"][0];
  const std::string chart = std::string(LOOM_TEST_SERVER_ROOT) + "/DataDownload/TrackData/" +
                            track + "/" + level + ".bms";
  const std::string kept = data + "/documents/" + loom::lastReplayFile();
  ASSERT_TRUE(fs::exists(kept)) << "the game kept no replay";
  const auto rerun =
      loomtest::runCommand(std::string(LOOM_TEST_BINARY_DIR) + "/tools/chart/tenvra-chart play " +
                           chart + " --replay " + kept + " 2>&1");
  ASSERT_EQ(rerun.code, 0) << rerun.out;
  const auto out = nlohmann::json::parse(rerun.out);
  EXPECT_EQ(std::to_string(out["score"].get<int>()), score) << texts;
  EXPECT_EQ(out["rate"].get<std::string>() + "%", rate) << texts;
  EXPECT_GT(out["judge"][0].get<int>() + out["judge"][1].get<int>(), 0) << "some presses hit";
}

}  // namespace
