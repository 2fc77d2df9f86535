// Runs the tenvra-chart tool the way a developer does and reads its JSON.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "chart_text.h"
#include "engine/log.h"
#include "play/bms_reader.h"
#include "support/run_command.h"

namespace {

using ToolRun = loomtest::CommandRun;

// Standard error is dropped, so out holds just what the tool prints to standard output and can go
// straight to the JSON parser. The arguments are pasted into the command line unquoted, so a path
// with a space in it would split in two.
ToolRun runTool(const std::string& args) {
  return loomtest::runCommand(std::string(LOOM_TEST_BINARY_DIR) + "/tools/chart/tenvra-chart " +
                              args + " 2>/dev/null");
}

// Checks the dump twice: against fixed values, then against the same file parsed inside the test.
// The two parses must use the same lane map: 4,3,2,1,6,5 here and MIRROR_LANES below.
TEST(ChartTool, DumpsTheRecordAtFullPrecision) {
  const std::string file = loom::test::fixturePath("worked_example.bms");
  const ToolRun run = runTool("dump " + file + " --lanes 4,3,2,1,6,5 --sync 100");
  ASSERT_EQ(run.code, 0);
  const auto json = nlohmann::json::parse(run.out);
  EXPECT_EQ(json["bpm"], 120);
  EXPECT_EQ(json["trackPlayTiming"], 1900);
  EXPECT_EQ(json["totalNote"], 0);
  // The lanes are an object keyed "1" to "8", not an array, and a lane without notes still has to
  // show empty lists rather than null or a missing key.
  ASSERT_EQ(json["lanes"].size(), 8u);
  for (int lane = 1; lane <= 8; ++lane) {
    const auto& l = json["lanes"][std::to_string(lane)];
    EXPECT_TRUE(l["note"].is_array() && l["hold"].is_array()) << lane;
  }
  EXPECT_EQ(json["lanes"]["4"]["note"], nlohmann::json::array({500}));  // mirrored column 1

  engine::LogCapture quiet;
  const auto chart = loom::bmsReader::parseFile(file, loom::bmsReader::MIRROR_LANES, {});
  ASSERT_TRUE(chart);
  const auto& notes = json["lanes"]["3"]["note"];
  // Has to be an ASSERT: the loop below runs to the length of the JSON list and would read past
  // the end of the parsed lane if that were shorter.
  ASSERT_EQ(notes.size(), chart->lane(3).note.size());
  for (size_t i = 0; i < notes.size(); ++i) {
    // The comparison has no tolerance. A double can need 17 significant digits to survive the trip
    // through text, so rounding in the tool's output would fail here.
    EXPECT_EQ(notes[i].get<double>(), chart->lane(3).note[i].timing);  // bit for bit
  }
}

// Hold entries are [time, marker] pairs while events are bare times. A music start at 0 is a real
// value and must stay distinct from a chart that has none, which gives null.
TEST(ChartTool, HoldsAndEventsAndNoMusicStart) {
  const ToolRun run = runTool("dump " + loom::test::fixturePath("gate_and_events.bms"));
  ASSERT_EQ(run.code, 0);
  const auto json = nlohmann::json::parse(run.out);
  EXPECT_EQ(json["trackPlayTiming"], 0);
  EXPECT_EQ(json["lanes"]["8"]["hold"][0], nlohmann::json::array({0, "HOLD_START"}));
  EXPECT_EQ(json["lanes"]["8"]["hold"][1], nlohmann::json::array({800, "HOLD_END"}));
  EXPECT_EQ(json["event"], nlohmann::json::array({3600, 4400}));

  const ToolRun plain = runTool("dump " + loom::test::fixturePath("tempo_changes.bms"));
  ASSERT_EQ(plain.code, 0);
  EXPECT_TRUE(nlohmann::json::parse(plain.out)["trackPlayTiming"].is_null());
}

// Exit code 2 means the command line itself is unusable, 1 that the command was understood but the
// chart could not be read.
TEST(ChartTool, ErrorsAndUsage) {
  EXPECT_EQ(runTool("dump /nonexistent/chart.bms").code, 1);
  // The empty name leaves the path ending at the charts folder. Linux lets a directory be opened
  // for reading and fails only at the read, so a check on opening alone would miss this case.
  EXPECT_EQ(runTool("dump " + loom::test::fixturePath("")).code, 1);  // a directory
  EXPECT_EQ(runTool("dump").code, 2);
  // The list needs six lanes, each different: this one is too short, the next names lane 1 twice.
  // No chart "x" is written here, so 2 instead of 1 also shows that the options are checked before
  // the chart is read.
  EXPECT_EQ(runTool("dump x --lanes 1,2,3").code, 2);
  EXPECT_EQ(runTool("dump x --lanes 1,1,2,3,4,5").code, 2);
  EXPECT_EQ(runTool("dump x --sync soon").code, 2);
  EXPECT_EQ(runTool("replay x").code, 2);
  EXPECT_EQ(runTool("play").code, 2);
  EXPECT_EQ(runTool("play x --judge 9").code, 2);
  EXPECT_EQ(runTool("play /nonexistent.bms").code, 1);
  EXPECT_EQ(runTool("").code, 2);
  // A failed dump leaves standard output empty, so a script never gets half a JSON document.
  EXPECT_TRUE(runTool("dump /nonexistent").out.empty());
}

// 120 BPM: lane 1 notes at 2000, 2500, 3000 and 3500 ms.
constexpr const char* kFourNotes =
    "#PLAYER 1\n#BPM 120\n#STAGEFILE s.png\n\n*---------------------- MAIN DATA FIELD\n"
    "#00001:0A\n#00111:01010101\n";

// Plays one chart three ways: with timed keys, with autoplay, and as a story play without any
// input.
TEST(ChartTool, PlaysTheRealSceneWithTimedKeys) {
  const std::string dir = ::testing::TempDir();
  const std::string chart = dir + "/four.bms", inputs = dir + "/four.inputs";
  FILE* f = std::fopen(chart.c_str(), "w");
  std::fputs(kFourNotes, f);
  // The text may sit in the stream's buffer until the close, and the tool is another process, so
  // each file has to be closed before the tool runs.
  std::fclose(f);
  // On time, 100 late, 200 late, and the last note left alone.
  f = std::fopen(inputs.c_str(), "w");
  // Each line is a time in ms, down or up, and a key; "s" is lane 1. The presses fall 0, 100 and
  // 200 ms after the notes at 2000, 2500 and 3000, and the note at 3500 gets none.
  std::fputs("2000 down s\n2050 up s\n2600 down s\n2650 up s\n3200 down s\n3250 up s\n", f);
  std::fclose(f);
  const ToolRun run = runTool("play " + chart + " --judge 1 --gauge 1 --inputs " + inputs);
  ASSERT_EQ(run.code, 0) << run.out;
  auto out = nlohmann::json::parse(run.out);
  // The counts run BLUE, WHITE, YELLOW, RED, one for each of the four notes.
  EXPECT_EQ(out["judge"], nlohmann::json({1, 1, 1, 1}));
  EXPECT_EQ(out["score"], 170);
  EXPECT_EQ(out["rate"], "45.75");
  // The BLUE and the WHITE make the run of 2; the YELLOW does not extend it.
  EXPECT_EQ(out["maxCombo"], 2);
  EXPECT_EQ(out["isFinished"], true);
  EXPECT_EQ(out["isCleared"], true);

  const ToolRun autoplay = runTool("play " + chart + " --judge 1 --gauge 1 --autoplay");
  ASSERT_EQ(autoplay.code, 0);
  auto all = nlohmann::json::parse(autoplay.out);
  EXPECT_EQ(all["judge"], nlohmann::json({4, 0, 0, 0}));
  EXPECT_EQ(all["rate"], "100.00");

  // A story play on gauge row 5 fails at its first RED.
  const ToolRun story = runTool("play " + chart + " --judge 1 --gauge 5 --story");
  ASSERT_EQ(story.code, 0);
  auto failed = nlohmann::json::parse(story.out);
  // Nothing is pressed, so the note at 2000 turns RED and ends the play. The other three notes are
  // never judged, which is why the counts add up to 1 and not 4.
  EXPECT_EQ(failed["judge"], nlohmann::json({0, 0, 0, 1}));
  EXPECT_EQ(failed["isCleared"], false);
  EXPECT_EQ(failed["gauge"], 0);
}

}  // namespace

namespace {

// 41 SUDDEN notes a second apart, each pressed 1 ms later than the one before relative to its
// note: -20 ms to +20 ms. Judged at the presses' own times the BLUE window is ±10 ms on both
// sides (21 BLUE, 20 WHITE); the default judges on the frame before, which shifts the window.
TEST(ChartTool, PrecisePlaysJudgeInputTimesExactly) {
  const std::string dir = ::testing::TempDir();
  const std::string chart = dir + "/sudden.bms", inputs = dir + "/sudden.inputs";
  // At 2000 ms a measure, the second of two slots in measure 0 is 1000 ms. Each of the 20 measures
  // added below has notes at its start and middle, so note k lies at 1000 * k ms, up to 41000.
  std::string text =
      "#PLAYER 1\n#BPM 120\n\n*---------------------- MAIN DATA FIELD\n#00011:0001\n";
  for (int m = 1; m <= 20; ++m) {
    char line[32];
    std::snprintf(line, sizeof line, "#%03d11:0101\n", m);
    text += line;
  }
  std::string keys;
  for (int k = 1; k <= 41; ++k) {
    // k = 1 presses at 980 for the note at 1000, k = 21 exactly on its note, and k = 41 at 41020
    // for 41000. Those from k = 11 to 31 are within 10 ms, which gives the 21 BLUE.
    const int t = 1000 * k + (k - 21);
    keys += std::to_string(t) + " down s\n" + std::to_string(t + 30) + " up s\n";
  }
  for (const auto& [path, body] : {std::pair{chart, text}, std::pair{inputs, keys}}) {
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(body.c_str(), f);
    std::fclose(f);
  }
  const std::string args = "play " + chart + " --judge 4 --gauge 1 --inputs " + inputs;
  const ToolRun precise = runTool(args + " --precise");
  ASSERT_EQ(precise.code, 0) << precise.out;
  EXPECT_EQ(nlohmann::json::parse(precise.out)["judge"], nlohmann::json({21, 20, 0, 0}));

  const ToolRun framed = runTool(args);
  ASSERT_EQ(framed.code, 0) << framed.out;
  const auto judge = nlohmann::json::parse(framed.out)["judge"];
  EXPECT_NE(judge, nlohmann::json({21, 20, 0, 0}));
  // The exact split is left open; what must hold is that the 41 judgements are all BLUE, WHITE or
  // YELLOW, so no press lost its note.
  EXPECT_EQ(judge[0].get<int>() + judge[1].get<int>() + judge[2].get<int>(), 41);
}

}  // namespace

namespace {

// The data goes in as it is, so each of its lines must bring its own newline.
void writeChart(const std::string& path, const std::string& data) {
  const std::string text =
      "#PLAYER 1\n#BPM 120\n#PLAYLEVEL 3\n#STAGEFILE s.png\n\n"
      "*---------------------- MAIN DATA FIELD\n\n" +
      data;
  FILE* f = std::fopen(path.c_str(), "w");
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

// Returns the first line that begins with start, its newline included, or an empty string. The
// search needs a newline before the row, so the very first line of the output is never found.
std::string rowOf(const std::string& out, const std::string& start) {
  const size_t at = out.find("\n" + start);
  return at == std::string::npos ? std::string() : out.substr(at + 1, out.find('\n', at + 1) - at);
}

// Two tracks share one bar of four beats; a held note's end is no onset, a short bar is a rhythm
// of its own, and the gate stretch is read from its markers.
TEST(ChartTool, VarietyCountsBarsWhoseRhythmAnotherTrackShares) {
  const std::string root = ::testing::TempDir() + "/variety";
  // The temp folder outlives a run, and charts left from an earlier one would be counted too.
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root + "/alpha");
  std::filesystem::create_directories(root + "/beta");
  writeChart(root + "/alpha/03.bms", "#00111:01010101\n#00212:0000000100000000\n");
  writeChart(root + "/beta/03.bms",
             "#00118:01010101\n#00156:01\n#00251:01\n#00256:01\n#00214:0001\n#00351:01\n"
             "#00402:0.75\n#00411:010101\n#00456:01\n#00556:01\n");
  const ToolRun run = runTool("variety " + root);
  ASSERT_EQ(run.code, 0);
  const std::string alpha = rowOf(run.out, "alpha"), beta = rowOf(run.out, "beta");
  // Bar 1 has the four beats that beta also plays, bar 2 a rhythm of its own: 1 of 2 bars is 50.0
  // %.
  EXPECT_NE(alpha.find("    2    50.0        2  none"), std::string::npos) << alpha;
  // Bars 1, 2 and 4 count, and only bar 1 is shared: 1 of 3. Bar 3 holds just the long note's end.
  // Bar 4's three notes are spaced like the four beats, but its length of 0.75 sets it apart.
  EXPECT_NE(beta.find("    3    33.3        3  2-4 (33.3%)"), std::string::npos) << beta;
  EXPECT_NE(beta.find("answer 1, gate 1, hold 1"), std::string::npos) << beta;
  // The total pools the bars, 2 shared of 5, and is not the mean of the two rows, which would be
  // 41.7.
  EXPECT_NE(run.out.find("all     40.0 % of 5 bars"), std::string::npos) << run.out;

  EXPECT_EQ(runTool("variety").code, 2);
  EXPECT_EQ(runTool("variety /nonexistent").code, 1);
  // Made only now, so that the run over the whole root above did not include it.
  std::filesystem::create_directories(root + "/empty");
  EXPECT_EQ(runTool("variety " + root + "/empty").code, 1);
}

}  // namespace

namespace {

// The real play scene writes a replay; the tool re-runs it on the chart alone and computes the
// very outcome the scene reported, and refuses it for another chart with the reason.
TEST(ChartTool, ReRunsAReplayTheSceneWrote) {
  const std::string dir = ::testing::TempDir();
  const std::string chart = dir + "/rerun.bms", other = dir + "/rerun_other.bms",
                    inputs = dir + "/rerun.inputs", replay = dir + "/rerun.tlr";
  // Four short notes on lane 1 ("s") and a long note on lane 2 ("f", 3000 to 3500 ms), let go
  // early.
  const std::string text = std::string(kFourNotes) + "#00152:00010001\n";
  for (const auto& [path, body] :
       {std::pair{chart, text}, std::pair{other, std::string(kFourNotes)},
        std::pair{inputs, std::string("1990 down s\n2040 up s\n2560 down s\n2600 up s\n"
                                      "2990 down f\n3030 down s\n3060 up s\n3200 up f\n")}}) {
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(body.c_str(), f);
    std::fclose(f);
  }
  // Both ways of timing the judgement must survive the replay; the second pass records to the same
  // path.
  for (const char* precise : {"", " --precise"}) {
    const ToolRun played = runTool("play " + chart + " --judge 2 --gauge 3 --story" + precise +
                                   " --inputs " + inputs + " --record " + replay);
    ASSERT_EQ(played.code, 0) << played.out;
    // No judge, gauge, story or precise option is given here: the replay has to supply them, or
    // the results would differ.
    const ToolRun rerun = runTool("play " + chart + " --replay " + replay);
    ASSERT_EQ(rerun.code, 0) << rerun.out;
    auto scene = nlohmann::json::parse(played.out), again = nlohmann::json::parse(rerun.out);
    for (const char* key : {"judge", "score", "rate", "maxCombo", "gauge", "isCleared"})
      EXPECT_EQ(scene[key], again[key]) << key << precise;
    EXPECT_GT(scene["judge"][3].get<int>(), 0) << "the early release leaves RED ticks";
  }
  // Calls the command directly because runTool throws away standard error, and the reason for the
  // refusal is looked for in both streams. The other chart lacks only the long note's line.
  const ToolRun refused =
      loomtest::runCommand(std::string(LOOM_TEST_BINARY_DIR) + "/tools/chart/tenvra-chart play " +
                           other + " --replay " + replay + " 2>&1");
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.out.find("replay refused: the replay is of another chart"), std::string::npos)
      << refused.out;
}

}  // namespace
