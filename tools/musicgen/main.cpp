// The content generator for the game's audio:
//   tenvra-musicgen track SPEC OUTDIR LEVELS TITLE ARTIST   music.ogg, LEVEL.bms, LEVEL.onsets
//   tenvra-musicgen scripted SPEC OUTDIR                    music.ogg, chart.bms, chart.onsets
//   tenvra-musicgen music SPEC OUT.ogg                      music only (menu, credits, result)
//   tenvra-musicgen effects RECIPES OUTDIR REPORT               interface sounds
//   tenvra-musicgen jacket SPEC TITLE FONT OUT.jpg          512 x 512 jacket art
//   tenvra-musicgen check CHART...                          refuses charts outside the subset or,
//                                                           at their level, hard to play
//   tenvra-musicgen levels CHART...                         per level: thumb clashes, density,
//                                                           rhythm, crossing and difficulty
//   tenvra-musicgen stats OGG...                            peak and RMS as decoded
//   tenvra-musicgen measure ASSETS WORKDIR                  the variety and mix table
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "chart_check.h"
#include "charter.h"
#include "decode.h"
#include "jacket.h"
#include "loudness.h"
#include "measure.h"
#include "ogg_writer.h"
#include "render.h"
#include "scripted.h"
#include "sfx.h"
#include "song.h"

namespace fs = std::filesystem;
using namespace musicgen;

namespace {

// Creates the parent directories first, so callers can name a file in a folder that does not exist
// yet. Binary mode keeps line endings as they are in the text on any platform.
void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Shared by the music, effects and stats reports so their figures read alike. The floor of 1e-9
// makes a silent file print -180 dBFS instead of minus infinity.
std::string levelReport(const Level& l) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "peak %.3f (%.2f dBFS) rms %.2f dBFS", l.peak,
                20 * std::log10(std::max(l.peak, 1e-9)), l.rmsDb);
  return buf;
}

// Writes the music and reports what the decoded file measures. Lossy coding can overshoot the
// limiter's ceiling on a bright transient; when the decoded file comes near full scale, the mix is
// limited again under a ceiling lowered by the overshoot, so it stays as loud.
std::string writeMusic(const Song& song, const fs::path& ogg) {
  // Highest decoded peak accepted without another pass, about -0.45 dBFS.
  constexpr double kSafePeak = 0.95;
  fs::create_directories(ogg.parent_path());
  std::optional<Stereo> decoded;
  double ceiling = kCeiling;
  // At most three renders. Each pass overwrites the same file and measures what a decoder gets
  // back from it; the third is kept whatever its peak, so the loop ends even if the overshoot will
  // not settle.
  for (int pass = 0;; ++pass) {
    Stereo audio = renderSong(song, ceiling);
    if (!writeOgg(audio, ogg.string())) throw std::runtime_error("cannot write " + ogg.string());
    decoded = readOgg(ogg.string());
    if (!decoded) throw std::runtime_error("cannot read back " + ogg.string());
    const double peak = measure(*decoded).peak;
    if (peak <= kSafePeak || pass == 2) break;
    // Scales by the overshoot plus 2 % of margin, since the new encoding may overshoot
    // differently. A decoded peak of 0.98 gives 0.98 * 0.95 / 0.98 = 0.95, so the ceiling drops by
    // 5 %. The factor builds on the ceiling of the pass before, not on kCeiling.
    ceiling *= 0.98 * kSafePeak / peak;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "duration %.2f s ", double(decoded->frames()) / kSampleRate);
  char loud[48];
  // Measured on the last decoded audio, so the report describes the file on disk and not the
  // render before coding.
  std::snprintf(loud, sizeof loud, " loudness %.2f LUFS", integratedLoudness(*decoded));
  return std::string(buf) + levelReport(measure(*decoded)) + loud + "\n";
}

std::string sectionReport(const Song& song) {
  std::string out;
  for (const auto& s : song.sections) {
    char buf[128];
    // A section stores only the index of its first bar; its start time and tempo come from the
    // song's map.
    const Bar& b = song.map.bars[size_t(s.firstBar)];
    std::snprintf(buf, sizeof buf, "section %s bars %d at %.0f ms tempo %g\n", s.name.c_str(),
                  s.bars, b.startMs, b.bpm);
    out += buf;
  }
  return out;
}

// Gate before a chart is written: it throws with the first error only, prefixed with what, so the
// command stops there. The playability check runs only when playable is set; scripted charts pass
// false and need only be well formed.
void requireValid(const std::string& bms, const std::string& what, bool playable) {
  CheckResult r = checkChart(bms);
  if (!r.ok()) throw std::runtime_error(what + ": " + r.errors.front());
  auto hard = playable ? checkPlayable(r.chart) : std::vector<std::string>{};
  if (!hard.empty()) throw std::runtime_error(what + ": " + hard.front());
}

// One song gives one music file and a chart for each requested level, all timed by the same map.
// Files are written as they are finished, so when a level fails its check, the music and the
// earlier charts are already on disk, but report.txt, written last, is not.
int track(int argc, char** argv) {
  if (argc != 7) throw std::runtime_error("usage: track SPEC OUTDIR LEVELS TITLE ARTIST");
  Song song = compose(loadRecipe(argv[2]));
  fs::path out = argv[3];
  std::string report = writeMusic(song, out / "music.ogg") + sectionReport(song);
  std::stringstream levels(argv[4]);
  // Splits a list such as 3,7,12. An empty or non-numeric entry makes std::stoi throw, which ends
  // the command. File names use the text as typed, so 07 charts level 7 but writes 07.bms.
  for (std::string level; std::getline(levels, level, ',');) {
    Chart chart = makeChart(song, std::stoi(level));
    chart.title = argv[5];
    chart.artist = argv[6];
    std::string bms = writeBms(chart);
    // Checks the serialized text, not the Chart in memory, so whatever writeBms produces has to
    // pass the same reader as the check command.
    requireValid(bms, song.recipe.id + " level " + level, true);
    writeText(out / (level + ".bms"), bms);
    writeText(out / (level + ".onsets"), writeOnsets(chart));
    int holds = 0, gate = 0, streams = 0;
    for (const auto& n : chart.notes) {
      // Adds 1 for each true comparison. A negative endStep marks a plain tap, so only notes with
      // an end count as holds; lanes 5 and 6 are reported as stream and lane 7 as gate.
      holds += n.endStep >= 0;
      gate += n.lane == 7;
      streams += n.lane == 5 || n.lane == 6;
    }
    report += "chart " + level + " notes " + std::to_string(chart.notes.size()) + " holds " +
              std::to_string(holds) + " stream " + std::to_string(streams) + " gate " +
              std::to_string(gate) + "\n";
  }
  writeText(out / "report.txt", report);
  return 0;
}

// Like track, but the chart is loaded together with its song instead of being generated, and there
// is just one.
int scripted(int argc, char** argv) {
  if (argc != 4) throw std::runtime_error("usage: scripted SPEC OUTDIR");
  Scripted s = loadScripted(argv[2]);
  // The chart keeps a pointer to the map, so it is set once s is in its final place and holds only
  // while s lives. It has to come before the chart is written.
  s.chart.map = &s.song.map;
  s.chart.title = s.song.recipe.id;
  s.chart.artist = "Tenvra Loom";
  fs::path out = argv[3];
  std::string report = writeMusic(s.song, out / "music.ogg");
  std::string bms = writeBms(s.chart);
  requireValid(bms, s.song.recipe.id, false);
  writeText(out / "chart.bms", bms);
  writeText(out / "chart.onsets", writeOnsets(s.chart));
  std::string markers;
  // Events are stored as steps; the map turns them into milliseconds. Markers are numbered from 1
  // in the order they are stored.
  for (size_t i = 0; i < s.chart.events.size(); ++i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "marker %zu at %.0f ms\n", i + 1,
                  s.song.map.msAt(s.chart.events[i]));
    markers += buf;
  }
  writeText(out / "report.txt", report + markers);
  return 0;
}

int music(int argc, char** argv) {
  if (argc != 4) throw std::runtime_error("usage: music SPEC OUT.ogg");
  Song song = compose(loadRecipe(argv[2]));
  std::string report = writeMusic(song, argv[3]);
  // Appends to the full name instead of replacing the extension: menu.ogg gets menu.ogg.report
  // beside it.
  writeText(fs::path(std::string(argv[3]) + ".report"), report + sectionReport(song));
  return 0;
}

int effects(int argc, char** argv) {
  if (argc != 5) throw std::runtime_error("usage: effects RECIPES OUTDIR REPORT");
  std::string report;
  for (const auto& e : renderEffects(argv[2], argv[3])) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " %.3f s ", e.seconds);
    report += e.id + buf + levelReport(e.level) + "\n";
  }
  writeText(fs::path(argv[4]), report);
  return 0;
}

int jacket(int argc, char** argv) {
  if (argc != 6) throw std::runtime_error("usage: jacket SPEC TITLE FONT OUT.jpg");
  std::ifstream in(argv[2]);
  if (!in) throw std::runtime_error(std::string("cannot read ") + argv[2]);
  nlohmann::json spec = nlohmann::json::parse(in);
  JacketPlan plan;
  const std::string id = spec.at("id").get<std::string>();
  plan.seed = 1469598103934665603ull;  // FNV-1a of the name: each track its own sky
  // The unsigned char matters: with a signed char, bytes above 127 would be sign-extended and
  // change the seed. The multiplication wraps at 64 bits by design of the hash.
  for (unsigned char c : id) plan.seed = (plan.seed ^ c) * 1099511628211ull;
  // A spec without a jacket entry yields an empty object, so layout and hue below fall back to
  // their defaults, while a missing id has already thrown.
  const auto art = spec.value("jacket", nlohmann::json::object());
  plan.layout = art.value("layout", plan.layout);
  // Without a hue of its own, the track takes one from the last three digits of its seed: a seed
  // ending in 734 gives 0.734. It thus stays the same from run to run.
  plan.hue = art.value("hue", double(plan.seed % 1000) / 1000.0);
  plan.title = argv[3];
  plan.fontFile = argv[4];
  fs::create_directories(fs::path(argv[5]).parent_path());
  if (!writeJacket(plan, 512, argv[5]))
    throw std::runtime_error(std::string("cannot write ") + argv[5]);
  return 0;
}

// Goes through all the charts and prints each error, so one run shows every problem; only an
// unreadable file stops it early, by throwing. The exit code is 1 if at least one chart failed.
int check(int argc, char** argv) {
  int bad = 0;
  for (int i = 2; i < argc; ++i) {
    CheckResult r = checkChart(readText(argv[i]));
    // Playability is judged only for a well-formed chart with a level above 0. Its findings go
    // into the same list, so they are printed in the same way.
    if (r.ok() && r.chart.level > 0) r.errors = checkPlayable(r.chart);
    for (const auto& e : r.errors) std::fprintf(stderr, "%s: %s\n", argv[i], e.c_str());
    bad += !r.ok();
  }
  return bad ? 1 : 0;
}

int levels(int argc, char** argv) {
  // Starts inverted, so the first value added becomes both ends of the range.
  struct Range {
    double lo = 1e9, hi = -1e9;
    void add(double v) { lo = std::min(lo, v), hi = std::max(hi, v); }
  };
  struct Row {
    int charts = 0, clashCharts = 0;
    size_t moments = 0;
    Range density, rhythm, crossing, score;
  };
  // Keyed by level, so the table comes out in ascending order whatever the order of the arguments.
  std::map<int, Row> rows;
  for (int i = 2; i < argc; ++i) {
    CheckResult r = checkChart(readText(argv[i]));
    // Unlike check, this stops at the first malformed chart, before the table is printed, since
    // its figures would distort a row.
    if (!r.ok()) throw std::runtime_error(std::string(argv[i]) + ": " + r.errors.front());
    const auto notes = playNotes(r.chart);
    Row& row = rows[r.chart.level];
    const size_t clashes = thumbClashMoments(notes);
    const Difficulty d = difficultyOf(notes);
    ++row.charts;
    // Two charts of one level with 0 and 3 clashes add 3 to the moments but only 1 to the charts
    // that have any.
    row.clashCharts += clashes > 0;
    row.moments += clashes;
    row.density.add(d.density), row.rhythm.add(d.rhythm), row.crossing.add(d.crossing);
    row.score.add(d.score);
  }
  std::printf("%5s %6s %8s %7s %13s %11s %11s %13s\n", "level", "charts", "clashes", "charts",
              "notes/s", "rhythm", "crossing", "difficulty");
  for (const auto& [level, row] : rows)
    std::printf("%5d %6d %8zu %7d %6.2f-%-6.2f %5.2f-%-5.2f %5.2f-%-5.2f %6.2f-%-6.2f\n", level,
                row.charts, row.moments, row.clashCharts, row.density.lo, row.density.hi,
                row.rhythm.lo, row.rhythm.hi, row.crossing.lo, row.crossing.hi, row.score.lo,
                row.score.hi);
  std::printf(
      "clashes = moments asking one thumb for two presses or the gate for a third thumb; charts = "
      "charts with any\n");
  return 0;
}

int stats(int argc, char** argv) {
  for (int i = 2; i < argc; ++i) {
    auto audio = readOgg(argv[i]);
    if (!audio) throw std::runtime_error(std::string("cannot decode ") + argv[i]);
    std::printf("%s: %.2f s %s\n", argv[i], double(audio->frames()) / kSampleRate,
                levelReport(measure(*audio)).c_str());
  }
  return 0;
}

}  // namespace

// Exit codes: 0 for success, 1 when a command throws or finds something wrong, 2 for a missing or
// unknown command. The commands report failure by throwing, and the catch below is the one place
// that prints it.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: tenvra-musicgen "
                 "track|scripted|music|effects|jacket|check|levels|stats|measure ...\n");
    return 2;
  }
  const std::string cmd = argv[1];
  try {
    if (cmd == "track") return track(argc, argv);
    if (cmd == "scripted") return scripted(argc, argv);
    if (cmd == "music") return music(argc, argv);
    if (cmd == "effects") return effects(argc, argv);
    if (cmd == "jacket") return jacket(argc, argv);
    if (cmd == "check") return check(argc, argv);
    if (cmd == "stats") return stats(argc, argv);
    if (cmd == "levels") return levels(argc, argv);
    if (cmd == "measure") {
      if (argc != 4) throw std::runtime_error("usage: measure ASSETS WORKDIR");
      // The number of misses is reduced to 0 or 1, because an exit status keeps only its low eight
      // bits on POSIX systems and 256 misses would look like success.
      return measureContent(argv[2], argv[3]) ? 1 : 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tenvra-musicgen %s: %s\n", cmd.c_str(), e.what());
    return 1;
  }
  std::fprintf(stderr, "tenvra-musicgen: unknown command %s\n", cmd.c_str());
  return 2;
}
