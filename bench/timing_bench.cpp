// The play's timing work: the drift monitor's per-frame check against the music, and a key press
// carrying its device time on its way to a judgement (input routing, the play's key handler, the
// stamp mapped onto the play clock, the rules).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/game_context.h"
#include "engine/engine.h"
#include "engine/headless/headless_backend.h"
#include "engine/io/files.h"
#include "engine/log.h"
#include "play/play_scene.h"
#include "play/play_scene_impl.h"
#include "support/silent_wav.h"

namespace {

namespace fs = std::filesystem;

class Sink : public engine::Scene {};

void writeSilentWav(const std::string& path, int ms) {
  std::ofstream(path, std::ios::binary) << loomtest::silentWav(ms);
}

// Lane 1 notes one frame apart (120 a measure at 120 BPM) from measure 1 for `measures` measures.
std::string laneOneChart(const std::string& path, int measures) {
  std::ostringstream s;
  s << "#PLAYER 1\n#BPM 120\n\n*---------------------- MAIN DATA FIELD\n#00001:0A\n";
  for (int m = 1; m <= measures; ++m) {
    char head[16];
    std::snprintf(head, sizeof head, "#%03d11:", m);
    s << head;
    for (int u = 0; u < 120; ++u) s << "01";
    s << "\n";
  }
  std::ofstream(path) << s.str();
  return path;
}

struct TimingWorld {
  engine::LogCapture quiet;
  std::unique_ptr<engine::Engine> eng;
  // With `music` empty the play has no music and lasts as long as anyone needs.
  TimingWorld(const std::string& chart, const std::string& music) {
    engine::LogCapture::setQuiet(true);
    auto data = fs::temp_directory_path() / "loom-timing-bench";
    engine::files::configure(engine::dataDirs(data.string(), {}));
    eng = std::make_unique<engine::Engine>(std::make_unique<engine::HeadlessBackend>());
    loom::resetGameContext();
    auto& g = loom::gameContext();
    g.fonts.resolve();
    g.checkSettingFile();
    g.setSettingValue("preciseInput", true);
    auto& pd = g.playData;
    pd.trackName = "bench";
    pd.level = "01";
    pd.judgeMode = 1;
    pd.gaugeMode = 1;
    pd.lvCursor = 1;
    loom::PlaySceneOverrides o{.chartFile = chart};
    if (music.empty())
      o.musicDurationMs = 1e9;
    else
      o.musicFile = music;
    loom::setPlaySceneOverrides(o);
    eng->scenes().registerScene("playScene", loom::makePlayScene);
    eng->scenes().registerScene("result", [] { return std::make_unique<Sink>(); });
    eng->scenes().gotoScene("playScene");
  }
  ~TimingWorld() { loom::setPlaySceneOverrides({}); }
  loom::PlayScene& scene() {
    return dynamic_cast<loom::PlayScene&>(*eng->scenes().find("playScene"));
  }
};

std::string tmp(const char* name) {
  return (fs::temp_directory_path() / name).string();
}

void BM_DriftMonitorPerFrame(benchmark::State& state) {
  const std::string music = tmp("loom-timing-bench.wav");
  writeSilentWav(music, 60000);
  TimingWorld w(laneOneChart(tmp("loom-timing-bench.bms"), 1), music);
  while (w.scene().playClock() < 1000) w.eng->step();  // the music is playing
  // The cost of the check alone: no frames run in between, so the drift it sees means nothing.
  for (auto _ : state) w.scene().watchDrift();
}
BENCHMARK(BM_DriftMonitorPerFrame)->Unit(benchmark::kNanosecond);

// One note a frame on lane 1; each iteration is the frame's press, stamped, judged on time.
void BM_StampedKeyPressToJudgement(benchmark::State& state) {
  TimingWorld w(laneOneChart(tmp("loom-timing-bench.bms"), 200), "");
  auto& eng = *w.eng;
  while (w.scene().playClock() < 2000) eng.step();
  auto judged = [] {
    const auto j = loom::gameContext().playData.judge.value_or(loom::PerGrade<int>{});
    return j[1] + j[2] + j[3] + j[4];
  };
  const int before = judged();
  for (auto _ : state) {
    const double stamp = eng.now();
    eng.input().dispatchKey({"d", "down", stamp});
    eng.input().dispatchKey({"d", "up", stamp});
    state.PauseTiming();
    eng.step();
    state.ResumeTiming();
  }
  const auto j = loom::gameContext().playData.judge.value_or(loom::PerGrade<int>{});
  state.counters["blue_per_press"] = double(j[1]) / double(state.iterations());
  state.counters["judged_per_press"] = double(judged() - before) / double(state.iterations());
}
BENCHMARK(BM_StampedKeyPressToJudgement)->Unit(benchmark::kNanosecond)->Iterations(20000);

// The rules' part of that path alone: a press at its own time judging the lane's next note.
void BM_RulesPressAtItsTime(benchmark::State& state) {
  struct Quiet : loom::PlayView {};
  loom::bmsReader::Chart chart;
  chart.bpm = 120;
  const size_t count = static_cast<size_t>(state.max_iterations) + 1;
  for (size_t i = 0; i < count; ++i)
    chart.lane(1).note.push_back({static_cast<double>(i) * 1e-4, loom::bmsReader::NoteType::SHORT});
  loom::PlayData outcome;
  Quiet view;
  loom::PlayCore core(std::move(chart), {.judgeMode = loom::EASY}, outcome, view);
  core.frame(0);
  for (auto _ : state) core.press(1, 3.0);
  state.counters["judged"] = static_cast<double>(core.judgedCount());
}
BENCHMARK(BM_RulesPressAtItsTime)->Unit(benchmark::kNanosecond)->Iterations(200000);

}  // namespace
