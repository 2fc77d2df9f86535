// `tenvra-chart play`: runs the game's own play scene on the headless backend over a chart and
// prints the outcome as JSON.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/game_context.h"
#include "commands.h"
#include "engine/engine.h"
#include "engine/headless/headless_backend.h"
#include "engine/io/files.h"
#include "engine/log.h"
#include "play/bms_reader.h"
#include "play/play_scene.h"
#include "play/play_scene_impl.h"
#include "storage/replay_store.h"
#include "storage/settings.h"

namespace chart_tool {
namespace {

namespace fs = std::filesystem;

// Where the play's outcome lands: the end of a play goes to the result scene.
class Sink : public engine::Scene {};

// The defaults stand for options left out; parseArgs checks the ranges, so later code can use
// judge and gauge as they are.
struct PlayArgs {
  std::string file;
  int judge = 1, gauge = 1;
  bool story = false, autoplay = false, precise = false;
  // Empty means not given, which differs from 0: without it and without music, playCommand works
  // the length out from the chart.
  std::optional<double> duration;
  std::string music, inputs, replay;
  std::optional<std::string> record;
};

// Returns false with the reason in error, and out may then be half filled. The caller must pass
// error in empty, because the loop takes text found there for a failure.
bool parseArgs(const Args& args, PlayArgs& out, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool takesValue = a == "--judge" || a == "--gauge" || a == "--duration" ||
                            a == "--music" || a == "--inputs" || a == "--replay" || a == "--record";
    // Only a missing last value is caught here. In "--judge --story" the second word is taken as
    // the value and then fails as a number.
    if (takesValue && i + 1 >= args.size()) {
      error = a + " needs a value";
      return false;
    }
    // Stepping i past the value keeps the loop from reading it again as the chart file.
    const std::string value = takesValue ? args[++i] : std::string();
    try {
      if (a == "--judge")
        out.judge = std::stoi(value);
      else if (a == "--gauge")
        out.gauge = std::stoi(value);
      else if (a == "--duration")
        out.duration = std::stod(value);
      else if (a == "--music")
        out.music = value;
      else if (a == "--inputs")
        out.inputs = value;
      else if (a == "--replay")
        out.replay = value;
      else if (a == "--record")
        out.record = value;
      else if (a == "--story")
        out.story = true;
      else if (a == "--autoplay")
        out.autoplay = true;
      else if (a == "--precise")
        out.precise = true;
      else if (!a.empty() && a[0] == '-')
        error = "unknown option " + a;
      else if (out.file.empty())
        out.file = a;
      else
        error = "one chart file only";
    } catch (const std::exception&) {
      // std::stoi and std::stod throw both for text without a number and for one out of range, and
      // both cases end here.
      error = a + " needs a number";
    }
    if (!error.empty()) return false;
  }
  // These checks wait until the whole line is read, since options may come in any order and some
  // depend on each other.
  if (out.file.empty())
    error = "no chart file given";
  else if (!loom::isJudgeMode(out.judge))
    error = "--judge must be 1 to 4";
  else if (!loom::isGaugeMode(out.gauge))
    error = "--gauge must be 1 to 5";
  else if (!out.replay.empty() && !out.inputs.empty())
    error = "--replay and --inputs exclude each other";
  else if (out.duration && !out.music.empty())
    error = "--duration and --music exclude each other";
  return error.empty();
}

struct Input {
  // In milliseconds on the play clock, not the engine's; playCommand adds the shift between the
  // two.
  double time;
  std::string phase, key;
};

// Appends the events in file order and stops at the first bad line, leaving the earlier ones in
// out. Text after the third field is ignored.
bool readInputs(const std::string& path, std::vector<Input>& out, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Skipped lines count too, so the number in the message is the one an editor shows.
    ++number;
    // Without this, an empty line of a CRLF file would hold a lone '\r', pass the blank test below
    // and be refused as malformed.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The blank test comes first, so line[0] is read only when the line has a character. A comment
    // needs its # in the first column.
    if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
    std::istringstream fields(line);
    Input i;
    if (!(fields >> i.time >> i.phase >> i.key) || (i.phase != "down" && i.phase != "up")) {
      error = path + ":" + std::to_string(number) + ": expected TIME_MS down|up KEY";
      return false;
    }
    out.push_back(i);
  }
  return true;
}

// The last moment the chart needs, for a play without music or duration.
double chartEnd(const std::string& file) {
  auto chart = loom::bmsReader::parseText(
      [&] {
        std::ifstream f(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
      }(),
      loom::bmsReader::IDENTITY_LANES, 0);
  // An unparsable chart gives 0. Otherwise a last note at 61500 gives 62500, and a chart without
  // notes gives 1000.
  double end = 0;
  if (!chart) return end;
  for (const auto& lane : chart->lanes) {
    // Looking at the last element alone relies on the reader handing out each lane in time order.
    if (!lane.note.empty()) end = std::max(end, lane.note.back().timing);
    if (!lane.hold.empty()) end = std::max(end, lane.hold.back().timing);
  }
  return end + 1000;
}

}  // namespace

int playCommand(const Args& args) {
  PlayArgs a;
  std::string error;
  std::vector<Input> inputs;
  // The inputs file is read only once the arguments have passed, and a failure of either is
  // reported the same way with exit code 2.
  if (!parseArgs(args, a, error) || (!a.inputs.empty() && !readInputs(a.inputs, inputs, error))) {
    std::fprintf(stderr, "tenvra-chart play: %s\n", error.c_str());
    return 2;
  }
  // A replay needs no engine, so this leaves before any set-up; options such as --judge,
  // --autoplay and --record have no effect on it.
  if (!a.replay.empty()) return replayCommand(a.file, a.replay);
  if (!fs::exists(a.file)) {
    std::fprintf(stderr, "tenvra-chart play: no such chart %s\n", a.file.c_str());
    return 1;
  }

  // Declared outside the engine's block, so the lines can still be printed after the engine is
  // gone.
  engine::LogCapture logs;
  engine::LogCapture::setQuiet(true);  // stdout carries the JSON only
  // The process id gives each running command its own folder, so plays side by side do not share
  // settings.
  const fs::path data = fs::temp_directory_path() / ("tenvra-chart-" + std::to_string(getpid()));
  engine::DirConfig dirs = engine::dataDirs(data.string(), engine::defaultDirs("/proc/self/exe"));
  engine::files::configure(dirs);

  int rc = 0;
  {
    auto backend = std::make_unique<engine::HeadlessBackend>();
    // The engine takes over the backend below; this plain pointer stays for scripting keys and is
    // good only while eng lives.
    engine::HeadlessBackend* script = backend.get();
    engine::Engine eng(std::move(backend));
    loom::resetGameContext();
    loom::GameContext& g = loom::gameContext();
    g.fonts.resolve();
    g.checkSettingFile();
    // A developer's tool: autoplay and the forced-end keys are the simulator's.
    eng.platform().isSimulator = true;
    g.setSettingValue("autoPlay", a.autoplay);
    // Autoplay is a developer's watch, which the game allows in the simulator only.
    if (a.autoplay) eng.platform().isSimulator = true;
    g.setSettingValue("preciseInput", a.precise);

    loom::PlayData& pd = g.playData;
    pd.trackName = fs::path(a.file).stem().string();
    pd.trackDisplayName = fs::path(a.file).filename().string();
    pd.composerName = "";
    pd.level = "00";
    pd.lvCursor = 1;
    pd.diffIndex = 1;
    pd.judgeMode = a.judge;
    pd.gaugeMode = a.gauge;
    pd.isStory = a.story;

    loom::PlaySceneOverrides o;
    o.chartFile = a.file;
    // Either the music file or a length is set, not both. The chart is parsed for its end even
    // with --duration, as value_or evaluates its argument first.
    if (!a.music.empty())
      o.musicFile = a.music;
    else
      o.musicDurationMs = a.duration.value_or(chartEnd(a.file));
    loom::setPlaySceneOverrides(o);

    eng.scenes().registerScene("playScene", loom::makePlayScene);
    eng.scenes().registerScene("result", [] { return std::make_unique<Sink>(); });
    eng.scenes().gotoScene("playScene");
    // Play clock T is engine time T + delayTime + offsetTime, as set-up ran at engine time 0.
    const double shift = eng.now() + loom::delayTime + loom::offsetTime;
    // With a shift of 2000, an input at play time 1500 is scheduled at engine time 3500.
    for (const Input& i : inputs) script->key(i.time + shift, i.key, i.phase);

    // Three hours in milliseconds past the shift, so a play that does not finish still ends the
    // loop. An unset isFinished counts as unfinished.
    const double limit = shift + 36e5 * 3;
    while (!pd.isFinished.value_or(false) && eng.now() < limit) eng.step();
    // The overrides outlive the scene, so they are cleared once the play is over.
    loom::setPlaySceneOverrides({});

    if (!pd.isFinished.value_or(false)) {
      rc = 1;
      std::fprintf(stderr, "tenvra-chart play: the play did not end\n");
    } else {
      // Values the play left unset are printed as zero or false, which keeps the JSON's shape the
      // same.
      auto judge = pd.judge.value_or(loom::PerGrade<int>{});
      nlohmann::json out = {
          {"judge", {judge[1], judge[2], judge[3], judge[4]}},
          {"score", pd.score.value_or(0)},
          {"rate", pd.rate.value_or("0")},
          {"maxCombo", pd.maxCombo.value_or(0)},
          {"gauge", pd.gauge.value_or(0)},
          {"isFinished", pd.isFinished.value_or(false)},
          {"isCleared", pd.isCleared.value_or(false)},
      };
      std::printf("%s\n", out.dump().c_str());
      if (a.record) {
        auto kept = loom::lastReplay();
        std::ofstream f(*a.record, std::ios::binary);
        if (kept) f << kept->bytes;
        // A missing replay and a failed open or write both give exit code 1, although the JSON has
        // already been printed.
        if (!kept || !f) {
          rc = 1;
          std::fprintf(stderr, "tenvra-chart play: no replay written to %s%s\n", a.record->c_str(),
                       a.autoplay ? " (autoplay plays keep none)" : "");
        }
      }
    }
  }
  engine::LogCapture::setQuiet(false);
  for (const auto& l : logs.lines()) std::fprintf(stderr, "%s\n", l.c_str());
  std::error_code ec;
  // The error_code form does not throw on a failed removal, and the exit code stays that of the
  // play.
  fs::remove_all(data, ec);
  return rc;
}

}  // namespace chart_tool
