/*
 * Feeds chart texts to the reader and compares the notes, events and music start it places, in
 * milliseconds. Most texts come from helpers that put a header in front of the given data lines.
 * At their usual 120 beats per minute a beat is 500 ms and a plain measure 2000 ms, which is the
 * base for most expected times. Rejected charts must give no result and one log line. The last
 * tests go through real files in the engine's directories, and the lane tests check how columns
 * are mirrored and shuffled before the reader uses them.
 */
#include "play/bms_reader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "chart_text.h"
#include "engine/log.h"

namespace loom::bmsReader {
namespace {

using test::chart120;
using test::chartText;

// The lists are compared exactly, without tolerance, so an expected value that is no whole number
// has to be worked out in a way that rounds like the reader's.
std::vector<double> timings(const std::vector<Note>& notes) {
  std::vector<double> out;
  for (const Note& n : notes) out.push_back(n.timing);
  return out;
}

std::vector<NoteType> types(const std::vector<Note>& notes) {
  std::vector<NoteType> out;
  for (const Note& n : notes) out.push_back(n.noteType);
  return out;
}

// For texts that must be accepted. A rejection fails the test with the last log line as the
// reason, and an empty chart is returned so that the caller can go on.
Chart read(const std::string& text, double sync = 0, const LaneIndex& lanes = IDENTITY_LANES) {
  engine::LogCapture quiet;
  auto chart = parseText(text, lanes, sync);
  EXPECT_TRUE(chart.has_value()) << (quiet.lines().empty() ? "" : quiet.lines().back());
  return chart ? *chart : Chart{};
}

TEST(BmsReader, WorkedExample) {
  engine::LogCapture log;
  auto chart = parseFile(test::fixturePath("worked_example.bms"), IDENTITY_LANES, [] { return 0; });
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->bpm, 120);
  EXPECT_EQ(chart->totalNote, 0);
  EXPECT_EQ(timings(chart->lane(1).note), std::vector<double>{500});  // unit 2 of 4
  ASSERT_TRUE(chart->trackPlayTiming);
  EXPECT_EQ(*chart->trackPlayTiming, 2000);
  // Measure 1 lasts 1500 ms, so measure 2 starts at 3500 and lasts 4 beats at 180.
  const double beat = 60000.0 / 180;
  // At 180 a beat is 333.33 ms, so the expected times are calculated from it and not typed in
  // rounded.
  EXPECT_EQ(timings(chart->lane(2).note),
            (std::vector<double>{3500, 3500 + beat, 3500 + 2 * beat, 3500 + 3 * beat}));
  for (const Note& n : chart->lane(2).note) EXPECT_EQ(n.noteType, NoteType::SHORT);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"syncValue : 0"});
}

TEST(BmsReader, LineEndingsDoNotMatter) {
  const auto lf = chart120({"#00011:00010000", "#00102:0.75", "#00203:B4", "#00212:01010101"});
  const auto crlf =
      chartText({"#BPM 120", "#STAGEFILE stage.png"},
                {"#00011:00010000", "#00102:0.75", "#00203:B4", "#00212:01010101"}, "\r\n");
  const Chart a = read(lf), b = read(crlf);
  for (int lane = 1; lane <= LANE_COUNT; ++lane) {
    EXPECT_EQ(timings(a.lane(lane).note), timings(b.lane(lane).note)) << lane;
  }
  // Without this the comparison above would also pass if both charts came out empty.
  EXPECT_EQ(timings(b.lane(2).note).size(), 4u);
}

TEST(BmsReader, SyncMovesOnlyTheMusicStart) {
  const auto text = chart120({"#00011:0001", "#00101:0A", "#00211:01"});
  // The sync value is subtracted from the music start, 2000 - 100 = 1900, while the notes keep
  // their times.
  const Chart plain = read(text, 0), shifted = read(text, 100);
  EXPECT_EQ(*plain.trackPlayTiming, 2000);
  EXPECT_EQ(*shifted.trackPlayTiming, 1900);
  EXPECT_EQ(timings(plain.lane(1).note), timings(shifted.lane(1).note));
  EXPECT_EQ(timings(shifted.lane(1).note), (std::vector<double>{1000, 4000}));
}

TEST(BmsReader, NoMusicStartWithoutAnOAUnit) {
  // The second unit of measure 1 stands at 2000 + 1000 = 3000. It is an event, not a music start,
  // so the sync value of 250 has nothing to move.
  const Chart chart = read(chart120({"#00011:01", "#00101:0099"}), 250);
  EXPECT_FALSE(chart.trackPlayTiming);
  EXPECT_EQ(timings(chart.event), std::vector<double>{3000});
}

TEST(BmsReader, MusicStartFromAnyShortNoteChannelLaterOneWins) {
  // The first 0A stands at 1000, the second at 2000, and the second wins. An 0A on a note channel
  // makes no note, so lane 7 stays empty.
  const Chart chart = read(chart120({"#00014:000A", "#00101:0A"}), 0);
  EXPECT_EQ(*chart.trackPlayTiming, 2000);
  EXPECT_TRUE(chart.lane(7).note.empty());
}

TEST(BmsReader, TempoChangeIsOneHexNumberFromTheMeasureStart) {
  struct Case {
    const char* data;
    double tempo;
  };
  // All digits form one number: "0078" is 120, but "7800" is 30720, not 120 followed by a pause.
  // Lower-case digits count too.
  for (const Case c : {Case{"0078", 120}, Case{"7800", 30720}, Case{"B4", 180}, Case{"3c", 60}}) {
    const auto text =
        chart120({"#00011:01", std::string("#00103:") + c.data, "#00111:0001", "#00211:01"});
    const Chart chart = read(text);
    // Four beats of 60000 / tempo: at 180 the measure lasts 1333.33 ms. It starts at 2000, after a
    // first measure at 120.
    const double measure = 4 * 60000 / c.tempo;
    // The change applies from the measure's start, not from where its units stand.
    EXPECT_EQ(timings(chart.lane(1).note),
              (std::vector<double>{0, 2000 + measure / 2, 2000 + measure}))
        << c.data;
  }
}

TEST(BmsReader, ExtendedTempoDefinitionsInFileOrder) {
  // Definition indexes are not read: "#BPM09" is still the first definition.
  const auto text = chartText({"#BPM 120", "#STAGEFILE s.png", "#BPM09 240", "#BPM01 60"},
                              {"#00008:09", "#00011:01", "#00108:01", "#00111:01", "#00211:01"});
  const Chart chart = read(text);
  EXPECT_EQ(chart.bpm, 120);
  // The first use takes 240, so measure 0 lasts 1000 ms. The second takes 60, so measure 1 lasts
  // 4000 ms and measure 2 starts at 5000.
  EXPECT_EQ(timings(chart.lane(1).note), (std::vector<double>{0, 1000, 5000}));
}

TEST(BmsReader, TempoChangeAndExtendedTogetherUseTheChangeOnly) {
  // The 08 line that is passed over in measure 0 must not use up a definition. Otherwise measure 1
  // would get 30 and last 8000 ms, putting the last note at 12000.
  const auto text = chartText({"#BPM 120", "#STAGEFILE s.png", "#BPM01 240", "#BPM02 30"},
                              {"#00003:3C", "#00008:01", "#00108:01", "#00111:01", "#00211:01"});
  const Chart chart = read(text);
  // Measure 0 at 60 (4000 ms); measure 1 still takes the first definition, 240 (1000 ms).
  EXPECT_EQ(timings(chart.lane(1).note), (std::vector<double>{4000, 5000}));
}

TEST(BmsReader, SkippedMeasuresLastFourBeatsAtTheCurrentTempo) {
  const Chart chart = read(chart120({"#00303:3C", "#00311:01", "#00611:01"}));
  // Measures 0-2 at 120 (6000 ms), 3 at 60 (4000 ms), 4 and 5 empty at 60 (8000 ms).
  EXPECT_EQ(timings(chart.lane(1).note), (std::vector<double>{6000, 18000}));
}

TEST(BmsReader, MeasureLengthScalesOnlyItsMeasure) {
  const Chart chart = read(chart120({"#00002:0.75", "#00011:0001", "#00111:01", "#00211:01"}));
  // Measure 0 lasts 0.75 * 2000 = 1500 ms, so its second half starts at 750. Measure 1 is back to
  // 2000 ms, which gives 3500.
  EXPECT_EQ(timings(chart.lane(1).note), (std::vector<double>{750, 1500, 3500}));
}

TEST(BmsReader, OddDataLengthKeepsTheFractionalSpacing) {
  const Chart chart = read(chart120({"#00011:0001010"}));
  // Seven characters: three units spaced by 2000 / 3.5, the last character ignored.
  EXPECT_EQ(timings(chart.lane(1).note), (std::vector<double>{2000.0 * 1 / 3.5, 2000.0 * 2 / 3.5}));
}

TEST(BmsReader, RepeatedChannelLineReplacesTheFirst) {
  const Chart chart = read(chart120({"#00011:01010101", "#00012:01", "#00011:0001"}));
  // The notes of the first line, at 0, 500, 1000 and 1500, are gone instead of being merged. The
  // line for the other channel in between is untouched.
  EXPECT_EQ(timings(chart.lane(1).note), std::vector<double>{1000});
  EXPECT_EQ(timings(chart.lane(2).note), std::vector<double>{0});
}

TEST(BmsReader, LongNotesPairInOrderAcrossMeasures) {
  // On a long-note channel any unit but "00" counts, whatever its value. Starts and ends simply
  // alternate, so the second note runs from 2000 in measure 1 to 4000 in measure 2.
  const Chart chart = read(chart120({"#00051:0102", "#00151:0A00", "#00251:ZZ"}));
  const auto& hold = chart.lane(1).hold;
  EXPECT_EQ(timings(hold), (std::vector<double>{0, 1000, 2000, 4000}));
  EXPECT_EQ(types(hold), (std::vector<NoteType>{NoteType::HOLD_START, NoteType::HOLD_END,
                                                NoteType::HOLD_START, NoteType::HOLD_END}));
  // This asks whether the optional holds a value at all, not whether the value is false. Ordinary
  // long notes leave it unset.
  for (const Note& n : hold) EXPECT_FALSE(n.warned);
  EXPECT_TRUE(chart.lane(1).note.empty());
}

// With an odd number of units the last start is kept as it is: it is neither dropped nor given an
// end.
TEST(BmsReader, UnpairedLongNoteEndsWithAStart) {
  const Chart chart = read(chart120({"#00052:010101"}));
  EXPECT_EQ(
      types(chart.lane(2).hold),
      (std::vector<NoteType>{NoteType::HOLD_START, NoteType::HOLD_END, NoteType::HOLD_START}));
}

TEST(BmsReader, GateMarkersCarryWarnedOnTheirStarts) {
  const Chart chart = read(chart120({"#00056:0101", "#00154:01"}));
  const auto& markers = chart.lane(GATE_MARKER_LANE).hold;
  ASSERT_EQ(markers.size(), 2u);
  // Here the flag must be present and false, so that it can be set later. On the end marker in the
  // next line it must be absent.
  EXPECT_EQ(markers[0].warned, std::optional<bool>(false));
  EXPECT_FALSE(markers[1].warned);
  EXPECT_EQ(timings(chart.lane(GATE_LANE).hold), std::vector<double>{2000});
}

TEST(BmsReader, FixtureWithEveryLaneKind) {
  engine::LogCapture quiet;
  auto chart =
      parseFile(test::fixturePath("gate_and_events.bms"), IDENTITY_LANES, [] { return 40; });
  // At 150 a beat lasts 400 ms and a measure 1600 ms, which is why the times below are multiples
  // of 400. The music starts with the chart, so a sync value of 40 makes its start negative.
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->bpm, 150);
  EXPECT_EQ(*chart->trackPlayTiming, -40);
  EXPECT_EQ(timings(chart->lane(1).note), std::vector<double>{0});
  EXPECT_EQ(timings(chart->lane(2).note), std::vector<double>{400});
  EXPECT_EQ(timings(chart->lane(3).note), std::vector<double>{800});   // channel 18
  EXPECT_EQ(timings(chart->lane(4).note), std::vector<double>{1200});  // channel 19
  EXPECT_EQ(timings(chart->lane(5).note), std::vector<double>{0});     // channel 13
  EXPECT_EQ(timings(chart->lane(6).note), std::vector<double>{800});   // channel 15
  EXPECT_EQ(timings(chart->lane(7).note), (std::vector<double>{1600, 2000, 2400, 2800}));
  EXPECT_EQ(timings(chart->lane(1).hold), (std::vector<double>{1600, 2800}));
  EXPECT_EQ(timings(chart->lane(8).hold), (std::vector<double>{0, 800, 1600, 3200}));
  EXPECT_EQ(timings(chart->event), (std::vector<double>{3600, 4400}));
}

TEST(BmsReader, TempoFixture) {
  engine::LogCapture quiet;
  // An empty sync source is accepted as well.
  auto chart = parseFile(test::fixturePath("tempo_changes.bms"), IDENTITY_LANES, {});
  ASSERT_TRUE(chart);
  const auto got = timings(chart->lane(1).note);
  const std::vector<double> want{0, 4000, 4500, 5000, 7000, 11000};
  ASSERT_EQ(got.size(), want.size());
  // Times add up over measures of different tempos, so a tiny rounding error is allowed here.
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
}

TEST(BmsReader, SkipsWhatItDoesNotUnderstand) {
  const Chart chart = read(chart120({
      "#WAV01 x.wav",     // header command after the marker
      "#00016:01",        // no short-note channel 16
      "#00061:01",        // unknown kind
      "#00004:01",        // unknown channel
      "#00001:01",        // "01" on the background channel
      "#00011:0102ZZ0a",  // unknown unit values
      "#0x011:01",        // not a measure number
      "#001",             // too short
      "#00211:01",
      "#00111:01",  // out of measure order
  }));
  // The 4000 from measure 2 is kept, but nothing stands at 2000, because the line for measure 1
  // comes after that of measure 2. In the mixed data "0102ZZ0a" only "01" is a note: unit values
  // are case-sensitive, so "0a" starts no music.
  EXPECT_EQ(timings(chart.lane(1).note), (std::vector<double>{0, 4000}));
  for (int lane = 2; lane <= LANE_COUNT; ++lane) {
    EXPECT_TRUE(chart.lane(lane).note.empty()) << lane;
    EXPECT_TRUE(chart.lane(lane).hold.empty()) << lane;
  }
  EXPECT_TRUE(chart.event.empty());
  EXPECT_FALSE(chart.trackPlayTiming);
}

TEST(BmsReader, DataBeforeTheMarkerIsIgnored) {
  // Without the marker line the text still counts as a chart, since it has a tempo, but its data
  // line is not read.
  const Chart chart = read("#BPM 120\n#00011:01\n");
  EXPECT_TRUE(chart.lane(1).note.empty());
}

TEST(BmsReader, EventsComeOutInTimeOrder) {
  // The event at 1000 is written first and sits on another channel, so the order cannot simply be
  // that of the file.
  const Chart chart = read(chart120({"#00011:0099", "#00001:99"}));
  EXPECT_EQ(timings(chart.event), (std::vector<double>{0, 1000}));
}

TEST(BmsReader, RejectsChartsItCannotTime) {
  struct Case {
    const char* name;
    std::string text;
  };
  // 400 hex digits make a number of about 10 to the power 481, while a double ends near 1.8 * 10
  // to the power 308.
  const std::string big(400, 'F');
  // Besides bad numbers, two rules show here: the header tempo has to come before the stage file
  // line, and a tempo in the data cannot stand in for a missing one. In the last case a measure
  // lasts 240,000,000 ms, so measure 999 would start after more than seven years.
  const Case cases[] = {
      {"empty", ""},
      {"garbage", std::string("\x00\xff\x13#\n\n\x7f", 7)},
      {"no header tempo", chartText({"#STAGEFILE s.png"}, {"#00003:78", "#00011:01"})},
      {"tempo only after the stage file", chartText({"#STAGEFILE s.png", "#BPM 120"}, {})},
      {"zero header tempo", chartText({"#BPM 0"}, {"#00011:01"})},
      {"negative header tempo", chartText({"#BPM -120"}, {})},
      {"zero tempo change", chart120({"#00103:00"})},
      {"bad tempo change", chart120({"#00103:7G"})},
      {"overflowing tempo change", chart120({"#00103:" + big})},
      {"no definition for 08", chart120({"#00108:01"})},
      {"zero definition", chartText({"#BPM 120", "#STAGEFILE s", "#BPM01 0"}, {"#00008:01"})},
      {"zero length", chart120({"#00002:0"})},
      {"negative length", chart120({"#00002:-1"})},
      {"length not a number", chart120({"#00002:abc"})},
      {"empty length", chart120({"#00002:"})},
      {"infinite length", chart120({"#00002:inf"})},
      {"absurd length", chart120({"#00002:1e300"})},
      {"absurdly long chart", chartText({"#BPM 0.001"}, {"#99911:01"})},
  };
  for (const Case& c : cases) {
    engine::LogCapture log;
    EXPECT_FALSE(parseText(c.text, IDENTITY_LANES, 0)) << c.name;
    // One line per chart: the reader stops at the first thing it rejects and says so once.
    ASSERT_EQ(log.lines().size(), 1u) << c.name;
    EXPECT_TRUE(log.lines()[0].starts_with("Chart rejected: ")) << c.name << log.lines()[0];
  }
}

TEST(BmsReader, AcceptsAChartWithATempoButNoNotes) {
  const Chart chart = read("#BPM 128\n");
  EXPECT_EQ(chart.bpm, 128);
  for (int lane = 1; lane <= LANE_COUNT; ++lane) EXPECT_TRUE(chart.lane(lane).note.empty());
}

TEST(BmsReader, LanePermutationRoutesTheSixColumns) {
  // The first four columns have their note at a different time each, 0, 1000, 1333.33 and 1500, so
  // a time tells which column ended up in a lane.
  const auto text =
      chart120({"#00011:01", "#00012:0001", "#00018:000001", "#00019:00000001", "#00013:0100000000",
                "#00015:010000000000", "#00014:01", "#00051:0101", "#00056:0101"});
  const Chart mirrored = read(text, 0, MIRROR_LANES);
  EXPECT_EQ(timings(mirrored.lane(4).note), std::vector<double>{0});  // column 1
  EXPECT_EQ(timings(mirrored.lane(3).note), std::vector<double>{1000});
  EXPECT_EQ(timings(mirrored.lane(2).note).size(), 1u);
  EXPECT_EQ(timings(mirrored.lane(1).note).size(), 1u);
  EXPECT_EQ(timings(mirrored.lane(6).note), std::vector<double>{0});  // column 5, channel 13
  EXPECT_EQ(timings(mirrored.lane(5).note), std::vector<double>{0});
  EXPECT_EQ(timings(mirrored.lane(7).note), std::vector<double>{0});  // never permuted
  EXPECT_EQ(mirrored.lane(4).hold.size(), 2u);                        // long notes follow
  EXPECT_EQ(mirrored.lane(8).hold.size(), 2u);

  // Position i holds the lane for column i, counted from 1: column 1 goes to lane 3, column 2 to
  // lane 6 and column 6 to lane 4.
  const LaneIndex odd{3, 6, 1, 5, 2, 4};
  const Chart shuffled = read(text, 0, odd);
  EXPECT_EQ(timings(shuffled.lane(3).note), std::vector<double>{0});
  EXPECT_EQ(timings(shuffled.lane(6).note), std::vector<double>{1000});
  EXPECT_EQ(timings(shuffled.lane(4).note), std::vector<double>{0});  // column 6, channel 15
}

TEST(BmsReader, RejectsALaneListThatIsNotAPermutation) {
  engine::LogCapture log;
  // The first list uses lane 1 twice, the second has a 0, which is below the first lane.
  EXPECT_FALSE(parseText(chart120({}), LaneIndex{1, 1, 3, 4, 5, 6}, 0));
  EXPECT_FALSE(parseText(chart120({}), LaneIndex{0, 2, 3, 4, 5, 6}, 0));
  EXPECT_EQ(log.lines().size(), 2u);
}

TEST(LaneIndex, MirrorAndRandom) {
  // Without the random option the source must not be touched at all. The returned 1 merely keeps
  // the value in range if it is.
  const RandomInt never = [](int, int) -> int {
    ADD_FAILURE() << "no shuffle expected";
    return 1;
  };
  EXPECT_EQ(makeLaneIndex(false, false, never), IDENTITY_LANES);
  EXPECT_EQ(makeLaneIndex(true, false, never), MIRROR_LANES);

  // Each position from the last down to the second swaps with one at or before it.
  std::vector<std::pair<int, int>> asked;
  const RandomInt first = [&](int lo, int hi) {
    asked.emplace_back(lo, hi);
    return lo;
  };
  // Always swapping with position 1 turns 1 2 3 4 5 6 into 6 2 3 4 5 1, then 5 2 3 4 6 1, and so
  // on down to 2 3 4 5 6 1.
  EXPECT_EQ(makeLaneIndex(false, true, first), (LaneIndex{2, 3, 4, 5, 6, 1}));
  // Both bounds are inclusive and positions count from 1, so a source that leaves out its upper
  // bound would not fit.
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{1, 6}, {1, 5}, {1, 4}, {1, 3}, {1, 2}}));
  const RandomInt last = [](int, int hi) { return hi; };
  // Each position is swapped with itself, so the list stays as the mirror left it.
  EXPECT_EQ(makeLaneIndex(true, true, last), MIRROR_LANES);  // the mirrored list is shuffled
  EXPECT_EQ(makeLaneIndex(true, true, first), (LaneIndex{3, 2, 1, 6, 5, 4}));
}

TEST(LaneIndex, RandomIsUniformAndSeedable) {
  auto generator = [](unsigned seed) {
    // The engine is held by a shared pointer so that copies of the function continue one sequence.
    // With an engine stored by value, each copy would start from its own state and repeat numbers.
    auto engine = std::make_shared<std::mt19937>(seed);
    return RandomInt(
        [engine](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(*engine); });
  };
  const RandomInt a = generator(7), b = generator(7);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(makeLaneIndex(false, true, a), makeLaneIndex(false, true, b));

  const RandomInt rnd = generator(12345);
  // The second index is the lane number itself, 1 to 6, so column 0 stays unused.
  int counts[6][7] = {};
  constexpr int kRuns = 6000;
  for (int i = 0; i < kRuns; ++i) {
    const LaneIndex lanes = makeLaneIndex(false, true, rnd);
    // This has to stop the test before the counting below, which uses the lanes as array indexes.
    ASSERT_TRUE(isValidLaneIndex(lanes));
    for (int p = 0; p < 6; ++p) ++counts[p][lanes[p]];
  }
  for (int p = 0; p < 6; ++p) {
    for (int lane = 1; lane <= 6; ++lane) {
      // Each pair should occur about 1000 times, and 800 to 1200 is accepted. The spread to expect
      // is near 29, and the distribution's exact results differ between standard libraries, so the
      // limits are wide.
      EXPECT_GT(counts[p][lane], kRuns / 6 * 8 / 10) << p << " " << lane;
      EXPECT_LT(counts[p][lane], kRuns / 6 * 12 / 10) << p << " " << lane;
    }
  }
}

class BmsReaderFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's files.
    // Leftovers under the same id are removed before the test starts.
    root_ = std::filesystem::path(LOOM_TEST_BINARY_DIR) / "test-tmp" /
            ("bms-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    const std::string r = root_.string();
    // Points the engine's directories into the test's own folder, so that the files written by the
    // tests and the reader's lookups meet there.
    engine::files::configure({r + "/documents", r + "/caches", r + "/temporary", r + "/resource"});
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path root_;
};

TEST_F(BmsReaderFiles, FindsTheDownloadedChartAndNamedCharts) {
  // The three charts have their note on different channels, so the lane that is filled shows which
  // file was read. The plain name "P" is looked up among the temporary files, the other names in
  // the resource directory unless another one is passed.
  ASSERT_TRUE(engine::files::writeFile(engine::files::pathFor("P", engine::Dir::Temporary),
                                       chart120({"#00011:01"})));
  ASSERT_TRUE(
      engine::files::makeDirs(engine::files::pathFor("res/datas/local/t", engine::Dir::Resource)));
  ASSERT_TRUE(engine::files::writeFile(
      engine::files::pathFor("res/datas/local/t/03.bms", engine::Dir::Resource),
      chart120({"#00012:01"})));
  ASSERT_TRUE(engine::files::writeFile(engine::files::pathFor("sync", engine::Dir::Caches),
                                       chart120({"#00013:01", "#00001:0A"})));
  int reads = 0;
  const SyncSource sync = [&] {
    ++reads;
    return -40;
  };
  engine::LogCapture log;
  auto downloaded = parse("P", IDENTITY_LANES, sync);
  auto shipped = parse("res/datas/local/t/03.bms", IDENTITY_LANES, sync);
  auto cached = parse("sync", IDENTITY_LANES, sync, engine::Dir::Caches);
  auto missing = parse("sync", IDENTITY_LANES, sync);  // not in the resource directory
  ASSERT_TRUE(downloaded && shipped && cached);
  EXPECT_FALSE(missing);
  EXPECT_EQ(downloaded->lane(1).note.size(), 1u);
  EXPECT_EQ(shipped->lane(2).note.size(), 1u);
  // A music start at 0 minus a sync value of -40 gives 40.
  EXPECT_EQ(*cached->trackPlayTiming, 40);
  EXPECT_EQ(reads, 4);  // read anew by every call
  // The sync value is read and logged before the file is looked for, so the missing chart has its
  // line as well.
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"syncValue : -40", "syncValue : -40", "syncValue : -40",
                                      "syncValue : -40", "File not exists: sync"}));
}

TEST_F(BmsReaderFiles, MissingOrUnreadableFile) {
  engine::LogCapture log;
  EXPECT_FALSE(parse("P", IDENTITY_LANES, [] { return 12; }));
  EXPECT_FALSE(parseFile(root_.string(), IDENTITY_LANES, [] { return 0; }));  // a directory
  // A FIFO in place of a chart must not block the play's loading.
  const std::string fifo = (root_ / "fifo.bms").string();
  // Opening a FIFO for reading normally waits until someone opens it for writing. Nobody does
  // here, so a reader that simply opened the path would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(parseFile(fifo, IDENTITY_LANES, [] { return 0; }));
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"syncValue : 12", "File not exists: P", "syncValue : 0",
                                      "File not exists: " + root_.string(), "syncValue : 0",
                                      "File not exists: " + fifo}));
}

}  // namespace
}  // namespace loom::bmsReader
