// The game's download of one whole track (music, jacket, chart, one after another as the
// resource manager fetches them) from a resource server named by LOOM_TRACK_SERVER
// ("http://127.0.0.1:PORT"); bench/track_download.sh starts tenvra-server and nginx and runs it
// against each. One client for the whole run, as the game has: its connection is kept alive
// between files. The "fresh client per file" case pays a new connection per file, to compare.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/io/files.h"
#include "engine/io/http.h"

namespace {

namespace fs = std::filesystem;

struct Track {
  std::string server;
  std::string files[3];
};

Track startingPoint() {
  Track t;
  const char* server = std::getenv("LOOM_TRACK_SERVER");
  t.server = server ? server : "";
  const auto catalogue = nlohmann::json::parse(
      engine::files::readFile(std::string(LOOM_BENCH_RESOURCE_DIR) + "/res/datas/trackData.json")
          .value_or("{}"),
      nullptr, false);
  const std::string hash = catalogue.is_discarded()
                               ? ""
                               : catalogue["tracks"]["startingpoint"].value("hash", std::string());
  t.files[0] = hash + ".ogg";
  t.files[1] = "startingpoint/jacket.jpg";
  t.files[2] = "startingpoint/08.bms";
  return t;
}

// Downloads the three files in turn; false when one fails. `fresh`: a new client per file.
bool fetchTrack(engine::Http& kept, const Track& t, const std::string& dir, bool fresh) {
  for (const std::string& f : t.files) {
    std::unique_ptr<engine::Http> own = fresh ? std::make_unique<engine::Http>() : nullptr;
    engine::Http& http = fresh ? *own : kept;
    bool done = false, ok = false;
    http.download(t.server + "/DataDownload/TrackData/" + f, dir + "/file", 5000,
                  [&](const engine::DownloadEvent& e) {
                    if (e.phase == engine::DownloadPhase::Ended ||
                        e.phase == engine::DownloadPhase::Error) {
                      done = true;
                      ok = e.phase == engine::DownloadPhase::Ended;
                    }
                  });
    while (!done) {
      http.waitForActivity(5);
      http.poll();
    }
    if (!ok) return false;
  }
  return true;
}

void BM_WholeTrack(benchmark::State& state) {
  const Track t = startingPoint();
  if (t.server.empty()) return state.SkipWithError("LOOM_TRACK_SERVER is not set");
  const std::string dir = (fs::temp_directory_path() / "loom-track-bench").string();
  fs::create_directories(dir);
  const bool fresh = state.range(0) != 0;
  engine::Http http;
  if (!fetchTrack(http, t, dir, fresh))
    return state.SkipWithError("the server did not serve the track");
  for (auto _ : state) {
    if (!fetchTrack(http, t, dir, fresh)) return state.SkipWithError("a download failed");
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_WholeTrack)
    ->ArgName("fresh_client_per_file")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
