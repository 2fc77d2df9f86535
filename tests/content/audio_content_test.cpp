// The built audio content: catalogue, track files on the resource server root, charts that the
// checker accepts and whose notes sit on the generated onsets, and the shipped sounds.
#include <gtest/gtest.h>

#include <vorbis/vorbisfile.h>
#include "engine/io/digest.h"
#include "play/bms_reader.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "build_settings.h"
#include "chart_check.h"
#include "engine/io/cipher.h"

namespace fs = std::filesystem;
using musicgen::checkChart;
using musicgen::NoteKind;

namespace {

const fs::path kSource = LOOM_TEST_SOURCE_DIR;
// The generators' side files (onsets, reports) of the build that made the content.
const fs::path kBinary = LOOM_TEST_CONTENT_WORK_DIR;
const fs::path kResources = LOOM_TEST_RESOURCE_DIR;
const fs::path kTrackRoot = fs::path(LOOM_TEST_SERVER_ROOT) / "DataDownload" / "TrackData";

// A file that cannot be opened reads as an empty string, so a missing file shows up in the
// caller's check on its contents.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The shipped catalogue: the source's, with each track's hash set by the content build.
nlohmann::json catalogue() {
  return nlohmann::json::parse(readFile(kResources / "res/datas/trackData.json"));
}

using Row = std::tuple<double, int, std::string>;  // ms, lane, kind

// Flattens the lanes into one list sorted by time, then lane, then kind, the order of Row's
// fields, so that two lists can be compared index by index. Lane 8, whose holds mark the gate, is
// left out. A long note gives two rows, HS for its start and HE for its end.
std::vector<Row> chartRows(const musicgen::ParsedChart& c) {
  std::vector<Row> rows;
  for (int lane = 1; lane <= 7; ++lane) {
    for (const auto& n : c.shorts[size_t(lane)]) rows.push_back({n.ms, lane, "S"});
    for (const auto& n : c.holds[size_t(lane)])
      rows.push_back({n.ms, lane, n.kind == NoteKind::HoldStart ? "HS" : "HE"});
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// An entry is lane, kind and time, in another order than Row. Reading ends at the first entry that
// does not parse.
std::vector<Row> onsetRows(const fs::path& p) {
  std::ifstream in(p);
  std::vector<Row> rows;
  int lane;
  std::string kind;
  double ms;
  while (in >> lane >> kind >> ms) rows.push_back({ms, lane, kind});
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Every chart note has its generated onset, on the same lane and of the same kind, within 1 ms.
void expectOnOnsets(const musicgen::ParsedChart& chart, const fs::path& onsets,
                    const std::string& what) {
  // A wrong count ends this helper alone, as ASSERT returns from the function it stands in; the
  // calling test goes on.
  auto a = chartRows(chart), b = onsetRows(onsets);
  ASSERT_EQ(a.size(), b.size()) << what;
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_NEAR(std::get<0>(a[i]), std::get<0>(b[i]), 1.0) << what << " note " << i;
    EXPECT_EQ(std::get<1>(a[i]), std::get<1>(b[i])) << what << " note " << i;
    EXPECT_EQ(std::get<2>(a[i]), std::get<2>(b[i])) << what << " note " << i;
  }
}

// The game's own chart reader reads the chart to the same notes as the checker.
void expectGameReaderAgrees(const std::string& text, const musicgen::ParsedChart& checked,
                            const std::string& what) {
  auto chart = loom::bmsReader::parseText(text, loom::bmsReader::IDENTITY_LANES, 0);
  ASSERT_TRUE(chart.has_value()) << what;
  std::vector<Row> game;
  for (int lane = 1; lane <= 7; ++lane) {
    for (const auto& n : chart->lane(lane).note) game.push_back({n.timing, lane, "S"});
    for (const auto& n : chart->lane(lane).hold)
      game.push_back(
          {n.timing, lane, n.noteType == loom::bmsReader::NoteType::HOLD_START ? "HS" : "HE"});
  }
  std::sort(game.begin(), game.end());
  auto rows = chartRows(checked);
  ASSERT_EQ(game.size(), rows.size()) << what;
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_NEAR(std::get<0>(game[i]), std::get<0>(rows[i]), 1e-6) << what << " note " << i;
    EXPECT_EQ(std::get<1>(game[i]), std::get<1>(rows[i])) << what << " note " << i;
    EXPECT_EQ(std::get<2>(game[i]), std::get<2>(rows[i])) << what << " note " << i;
  }
  // The gate markers and events are compared by count only.
  EXPECT_EQ(chart->lane(8).hold.size(), checked.holds[8].size()) << what;
  EXPECT_EQ(chart->event.size(), checked.events.size()) << what;
}

// What decode measures over both channels. peak is the largest absolute sample, with full scale at
// 1; rmsDb stays at -200 when no sample differs from zero.
struct Decoded {
  double seconds = 0, peak = 0, rmsDb = -200;
  float first[2] = {0, 0}, last[2] = {0, 0};
};

// Reads the whole file as floats and expects two channels at 44100 Hz: pcm is indexed for both
// channels and the length is frames / 44100. Returns nothing if the file does not open as Ogg
// Vorbis.
std::optional<Decoded> decode(const fs::path& p) {
  OggVorbis_File vf;
  if (ov_fopen(p.string().c_str(), &vf) != 0) return std::nullopt;
  Decoded d;
  double sum = 0;
  long frames = 0;
  int section = 0;
  for (;;) {
    float** pcm;
    long n = ov_read_float(&vf, &pcm, 4096, &section);
    // 0 is the end of the stream and a negative value an error. Both end the loop, so a damaged
    // file comes out shorter instead of failing.
    if (n <= 0) break;
    for (long i = 0; i < n; ++i) {
      for (int c = 0; c < 2; ++c) {
        float v = pcm[c][i];
        d.peak = std::max(d.peak, double(std::fabs(v)));
        sum += double(v) * v;
        // frames + i is the sample's position in the whole file, so this holds just once per
        // channel, while last is overwritten until the end.
        if (frames + i == 0) d.first[c] = v;
        d.last[c] = v;
      }
    }
    frames += n;
  }
  ov_clear(&vf);
  d.seconds = frames / 44100.0;
  // sum covers two channels, hence 2 * frames samples. A steady 0.5 gives a mean square of 0.25
  // and 10 * log10(0.25) = -6.02 dB; silence skips the logarithm of zero.
  if (sum > 0) d.rmsDb = 10 * std::log10(sum / (2.0 * frames));
  return d;
}

// Asks the library for the length of the whole stream, which is far quicker than decoding it. -1
// stands for a file that did not open.
double oggSeconds(const fs::path& p) {
  OggVorbis_File vf;
  if (ov_fopen(p.string().c_str(), &vf) != 0) return -1;
  double seconds = ov_time_total(&vf, -1);
  ov_clear(&vf);
  return seconds;
}

// Data that does not decrypt becomes an empty string, so callers fail on what they expect inside,
// such as the OggS mark.
std::string decipher(const fs::path& p) {
  auto plain = engine::cipher::decrypt(readFile(p), build_settings::kResourcePassphrase);
  return plain ? *plain : std::string();
}

}  // namespace

TEST(AudioCatalogue, HasTheShapeAndTheTellingRows) {
  auto cat = catalogue();
  const auto& index = cat.at("index");
  const auto& tracks = cat.at("tracks");
  ASSERT_EQ(index.size(), 22u);
  EXPECT_EQ(tracks.size(), 28u);  // six records outside the index
  int untitled = 0, longPreviews = 0;
  const std::regex hex40("[0-9a-f]{40}");
  for (const auto& idj : index) {
    const std::string id = idj.get<std::string>();
    ASSERT_TRUE(tracks.contains(id)) << id;
    const auto& t = tracks.at(id);
    untitled += !t.contains("displayName");
    EXPECT_FALSE(t.at("composer").get<std::string>().empty()) << id;
    const auto& diff = t.at("diff");
    ASSERT_EQ(diff.size(), 3u) << id;
    int easy = std::stoi(diff[0].get<std::string>()),
        normal = std::stoi(diff[1].get<std::string>()),
        hard = std::stoi(diff[2].get<std::string>());
    // The ranges overlap at 4, 5 and 7, so a level alone does not tell which of the three charts
    // it belongs to; its place in diff does.
    EXPECT_TRUE(easy >= 1 && easy <= 5 && normal >= 4 && normal <= 7 && hard >= 7 && hard <= 10)
        << id;
    double bpm = t.at("bpm").get<double>();
    EXPECT_TRUE(bpm >= 126 && bpm <= 192) << id;
    int from = t.at("preview")[0].get<int>(), to = t.at("preview")[1].get<int>();
    if (to - from == 24700)
      ++longPreviews;
    else
      EXPECT_EQ(to - from, 15000) << id;
    EXPECT_TRUE(std::regex_match(t.at("hash").get<std::string>(), hex40)) << id;
    EXPECT_FALSE(t.contains("lock")) << id;
  }
  EXPECT_EQ(untitled, 0);  // the list shows every track under a title, not its id
  EXPECT_EQ(longPreviews, 1);
  const auto& first = tracks.at(index[0].get<std::string>());
  EXPECT_EQ(index[0], "startingpoint");
  EXPECT_EQ(first.at("diff"), nlohmann::json({"01", "04", "08"}));
  EXPECT_EQ(first.at("bpm"), 160);
  EXPECT_EQ(first.at("preview"), nlohmann::json({45000, 60000}));
  const auto& second = tracks.at(index[1].get<std::string>());
  EXPECT_EQ(second.at("diff"), nlohmann::json({"01", "05", "08"}));
  EXPECT_EQ(second.at("bpm"), 136);
  // The long preview; where it starts is the first climax's (track_preview_test.cpp).
  EXPECT_EQ(second.at("preview")[1].get<int>() - second.at("preview")[0].get<int>(), 24700);
  // Apart from the hashes, the shipped catalogue is the source's.
  auto source = nlohmann::json::parse(readFile(kSource / "assets/tracks/catalogue.json"));
  // The build fills in these hashes, so they are copied over before the comparison. Records
  // outside the index have to match with their hashes as they are.
  for (const auto& idj : index)
    source["tracks"][idj.get<std::string>()]["hash"] = tracks.at(idj.get<std::string>()).at("hash");
  EXPECT_EQ(cat, source);
  // After the two opening rows the list climbs gently: no track harder overall than the next
  // one by more than a level, and the last third never easier than the first.
  auto total = [&](size_t i) {
    // Adds the three levels: 01, 04 and 08 make 13.
    int sum = 0;
    for (const auto& d : tracks.at(index[i].get<std::string>()).at("diff"))
      sum += std::stoi(d.get<std::string>());
    return sum;
  };
  // Starting at 3 leaves rows 0 and 1 free; from row 2 on the sums may stay level or rise. The
  // check after the loop rules out a list that stays level throughout.
  for (size_t i = 3; i < index.size(); ++i)
    EXPECT_LE(total(i - 1), total(i)) << index[i].get<std::string>() << " comes too early";
  EXPECT_LT(total(2), total(index.size() - 1));
}

TEST(AudioTracks, EveryEntryHasMusicChartsAndJacketAndTheChartsSitOnOnsets) {
  auto cat = catalogue();
  std::vector<double> loudness;
  for (const auto& idj : cat.at("index")) {
    const std::string id = idj.get<std::string>();
    const auto& t = cat.at("tracks").at(id);
    const fs::path music = kTrackRoot / (t.at("hash").get<std::string>() + ".ogg");
    ASSERT_TRUE(fs::exists(music)) << id;
    // The name is the content's address: a changed track cannot match an old download.
    EXPECT_EQ(engine::sha1Hex(readFile(music)), t.at("hash").get<std::string>()) << id;
    EXPECT_EQ(decipher(music).substr(0, 4), "OggS") << id << ": music is enciphered Ogg";
    EXPECT_GT(fs::file_size(kTrackRoot / id / "jacket.jpg"), 10000u) << id;

    // The generator measures the decoded file; decoding every track here again would be slow.
    const std::string report = readFile(kBinary / "musicgen" / id / "report.txt");
    std::smatch m;
    // The loudness group demands a minus sign. m points into report, so report must be a named
    // string that lives as long as m.
    ASSERT_TRUE(std::regex_search(
        report, m, std::regex(R"(duration ([\d.]+) s peak ([\d.]+) .* loudness (-[\d.]+) LUFS)")))
        << id;
    const double seconds = std::stod(m[1]), peak = std::stod(m[2]);
    EXPECT_TRUE(seconds >= 90 && seconds <= 150) << id << " " << seconds;
    EXPECT_NEAR(seconds, oggSeconds(kBinary / "musicgen" / id / "music.ogg"), 0.01) << id;
    EXPECT_LT(peak, 1.0) << id << ": clipped";
    EXPECT_LE(t.at("preview")[1].get<double>(), seconds * 1000) << id;
    loudness.push_back(std::stod(m[3]));

    // diff runs from easy to hard, and starting from 0 also makes the first chart hold at least
    // one note.
    size_t previous = 0;
    for (const auto& lv : t.at("diff")) {
      const std::string level = lv.get<std::string>();
      const std::string what = id + "/" + level;
      const std::string text = readFile(kTrackRoot / id / (level + ".bms"));
      auto result = checkChart(text);
      // The message is evaluated only on failure, when errors has a first entry; with an accepted
      // chart front() would have nothing to return.
      ASSERT_TRUE(result.ok()) << what << ": " << result.errors.front();
      expectGameReaderAgrees(text, result.chart, what);
      EXPECT_EQ(result.chart.bpm, t.at("bpm").get<double>()) << what;
      ASSERT_TRUE(result.chart.musicStart.has_value()) << what;
      EXPECT_EQ(*result.chart.musicStart, 0.0) << what;
      // The music starts at 0, checked just above, so chart times and the generator's onset times
      // share one origin.
      expectOnOnsets(result.chart, kBinary / "musicgen" / id / (level + ".onsets"), what);
      EXPECT_EQ(result.chart.level, std::stoi(level)) << what;
      auto hard = musicgen::checkPlayable(result.chart);
      EXPECT_TRUE(hard.empty()) << what << ": " << hard.front();
      size_t notes = chartRows(result.chart).size();
      EXPECT_GT(notes, previous) << what << ": harder charts have more notes";
      previous = notes;
    }
  }
  auto [lo, hi] = std::minmax_element(loudness.begin(), loudness.end());
  EXPECT_LT(*hi - *lo, 1.0) << "tracks differ in loudness (LU)";
}

// Every shipped chart is playable with two thumbs, and its level is what its notes ask: the
// difficulty score climbs with the level, while one level's charts differ in density.
TEST(AudioTracks, EveryChartFitsTwoThumbsAndItsLevel) {
  auto cat = catalogue();
  // std::map keeps the levels in rising order, which the comparison of each level with the one
  // before depends on.
  std::map<int, std::vector<musicgen::Difficulty>> byLevel;
  for (const auto& idj : cat.at("index")) {
    const std::string id = idj.get<std::string>();
    double previous = 0;
    for (const auto& lv : cat.at("tracks").at(id).at("diff")) {
      const std::string what = id + "/" + lv.get<std::string>();
      const auto notes = musicgen::playNotes(
          checkChart(readFile(kTrackRoot / id / (lv.get<std::string>() + ".bms"))).chart);
      EXPECT_EQ(musicgen::thumbClashMoments(notes), 0u) << what;
      const auto d = musicgen::difficultyOf(notes);
      EXPECT_GT(d.score, previous) << what;
      previous = d.score;
      byLevel[std::stoi(lv.get<std::string>())].push_back(d);
    }
  }
  double below = 0;
  for (const auto& [level, charts] : byLevel) {
    double lo = 1e9, hi = 0, dlo = 1e9, dhi = 0;
    for (const auto& d : charts) {
      lo = std::min(lo, d.score), hi = std::max(hi, d.score);
      dlo = std::min(dlo, d.density), dhi = std::max(dhi, d.density);
    }
    // A level's easiest chart may dip up to 3 percent under the hardest of the level before: if
    // that one scored 10, this one must score above 9.7.
    EXPECT_GT(lo, below * 0.97) << "level " << level << " overlaps the one below";
    below = hi;
    // The level is set by the score, so its charts spread wider in density than in score.
    if (charts.size() >= 4) {
      // Ratios make the two spreads comparable: scores from 4 to 5 spread by 1.25, so densities
      // must spread by more. Levels with fewer than four charts are too small to judge.
      EXPECT_GT(dhi / dlo, hi / lo) << "level " << level << ": one density";
    }
  }
}

// The gate stretch is each track's own: where it opens and what the gate lane plays there vary.
TEST(AudioTracks, GateStretchesDifferBetweenTracks) {
  auto cat = catalogue();
  std::set<std::vector<long>> rhythms;
  std::set<long> openings;
  int gated = 0;
  for (const auto& idj : cat.at("index")) {
    const std::string id = idj.get<std::string>();
    const std::string hard = cat.at("tracks").at(id).at("diff")[2].get<std::string>();
    const auto c = checkChart(readFile(kTrackRoot / id / (hard + ".bms"))).chart;
    // A chart without both marker pairs is skipped here and shows up as a count below 22 after the
    // loop.
    if (c.holds[8].size() < 4) continue;
    ++gated;
    // Entry 1 is the end of the first marker pair, where the gate opens.
    const double open = c.holds[8][1].ms, beat = 60000.0 / c.bpm;
    std::vector<long> sixteenths;  // gate notes in sixteenths from the opening
    // At 120 BPM a beat is 500 ms, so a note 250 ms after the opening becomes 250 / 500 * 4 = 2.
    // Counting in sixteenths from the opening makes rhythms comparable across tempos and start
    // times.
    for (const auto& n : c.shorts[7]) sixteenths.push_back(std::lround((n.ms - open) / beat * 4));
    for (const auto& n : c.holds[7]) sixteenths.push_back(std::lround((n.ms - open) / beat * 4));
    std::sort(sixteenths.begin(), sixteenths.end());
    rhythms.insert(sixteenths);
    // Four beats to a bar: at 160 BPM a bar lasts 1500 ms, and an opening at 24000 ms is bar 16.
    openings.insert(std::lround(open / beat / 4));  // the bar it opens on
  }
  ASSERT_EQ(gated, 22);
  // A set keeps equal entries once, so its size is the number of different ones; 11 is half the
  // tracks.
  EXPECT_GE(rhythms.size(), 11u);
  EXPECT_GE(openings.size(), 11u);
}

TEST(AudioTracks, HarderChartsUseEveryKindOfNote) {
  auto cat = catalogue();
  int tempoCharts = 0;
  for (const auto& idj : cat.at("index")) {
    const std::string id = idj.get<std::string>();
    const std::string hard = cat.at("tracks").at(id).at("diff")[2].get<std::string>();
    const std::string text = readFile(kTrackRoot / id / (hard + ".bms"));
    auto c = checkChart(text).chart;
    EXPECT_FALSE(c.shorts[5].empty() && c.shorts[6].empty()) << id << ": stream notes";
    size_t holds = 0;
    // Starts and ends are separate entries, so one long note adds 2.
    for (int lane = 1; lane <= 6; ++lane) holds += c.holds[size_t(lane)].size();
    EXPECT_GT(holds, 0u) << id << ": long notes";
    EXPECT_EQ(c.holds[8].size(), 4u) << id << ": one gate stretch";
    EXPECT_FALSE(c.shorts[7].empty()) << id << ": gate notes";
    // Looks for the channel digits in front of the colon, as in #00203:B4. Adding the bool counts
    // a chart once, however many such lines it has.
    tempoCharts += text.find("03:") != std::string::npos || text.find("08:") != std::string::npos ||
                   text.find("02:") != std::string::npos;
  }
  EXPECT_GE(tempoCharts, 4) << "tracks with tempo changes or measure lengths";
}

TEST(AudioShipped, TutorialChartHasItsMarkersAndItsNotesOnTheMusic) {
  auto result = checkChart(decipher(kResources / "textAsset/tutorialGame"));
  ASSERT_TRUE(result.ok()) << result.errors.front();
  EXPECT_EQ(result.chart.bpm, 108);
  EXPECT_GE(result.chart.events.size(), 30u);
  EXPECT_TRUE(std::is_sorted(result.chart.events.begin(), result.chart.events.end()));
  // An unset start does not compare equal to 0, so this also demands that the marker is there.
  EXPECT_EQ(result.chart.musicStart, 0.0);
  EXPECT_FALSE(result.chart.shorts[7].empty());
  expectOnOnsets(result.chart, kBinary / "musicgen/tutorial/chart.onsets", "tutorial");
  auto music = decode(kResources / "res/datas/tutorial.ogg");
  ASSERT_TRUE(music);
  EXPECT_GT(music->seconds * 1000, result.chart.events.back());
}

TEST(AudioShipped, SyncChartHoldsFourBeatsOnLaneOne) {
  auto result = checkChart(decipher(kResources / "textAsset/sync"));
  ASSERT_TRUE(result.ok()) << result.errors.front();
  EXPECT_EQ(result.chart.musicStart, 0.0);
  const auto& beats = result.chart.shorts[1];
  ASSERT_GE(beats.size(), 4u);
  const double beat = 60000.0 / result.chart.bpm;
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(std::fmod(beats[i].ms, beat), 0.0, 1e-6);
  expectOnOnsets(result.chart, kBinary / "musicgen/sync/chart.onsets", "sync");
  auto music = decode(kResources / "res/datas/sync.ogg");
  ASSERT_TRUE(music);
  EXPECT_GT(music->seconds * 1000, beats[3].ms + 500);
}

TEST(AudioShipped, EverySoundIdExistsUnclipped) {
  for (const char* id : {"decide", "decide_tick", "decide_cancel", "decide_play", "decide_appstart",
                         "click_menu", "click_setup", "click_level", "alert_abnormal", "bgm_result",
                         "clap", "gameBGM", "credit"}) {
    auto d = decode(kResources / "res/sounds" / (std::string(id) + ".ogg"));
    ASSERT_TRUE(d) << id;
    EXPECT_GT(d->peak, 0.1) << id;
    EXPECT_LT(d->peak, 1.0) << id;
  }
  // The menu music loops: its last sample runs on into its first.
  auto bgm = decode(kResources / "res/sounds/gameBGM.ogg");
  for (int c = 0; c < 2; ++c) EXPECT_NEAR(bgm->first[c], bgm->last[c], 0.08);
}

// Left channel of a decoded file.
std::vector<float> samplesOf(const fs::path& p) {
  // pcm points at buffers that the library owns and fills again, so a block is copied before the
  // next read. A file that does not open gives an empty vector.
  OggVorbis_File vf;
  std::vector<float> out;
  if (ov_fopen(p.string().c_str(), &vf) != 0) return out;
  int section = 0;
  float** pcm;
  for (long n; (n = ov_read_float(&vf, &pcm, 4096, &section)) > 0;)
    out.insert(out.end(), pcm[0], pcm[0] + n);
  ov_clear(&vf);
  return out;
}

TEST(AudioShipped, LoopingAmbiencesRunOnAcrossTheirSeam) {
  for (const char* id : {"ship_hum", "wind"}) {
    std::vector<float> once =
        samplesOf(kResources / "res/sounds/story" / (std::string(id) + ".ogg"));
    ASSERT_GT(once.size(), 44100u) << id;
    // Two copies end to end put the seam in the middle of one buffer, where a window can lie
    // across it.
    std::vector<float> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    // Loudness in 50 ms windows: the one across the seam is like the others, not a dip.
    const size_t w = 2205;
    std::vector<double> levels;
    auto level = [&](size_t from) {
      double sum = 0;
      for (size_t i = from; i < from + w; ++i) sum += double(twice[i]) * twice[i];
      // The tiny term keeps the logarithm finite: pure silence reads as -200 dB.
      return 10 * std::log10(sum / w + 1e-20);
    };
    for (size_t at = 0; at + w <= once.size(); at += w) levels.push_back(level(at));
    std::sort(levels.begin(), levels.end());
    const double median = levels[levels.size() / 2];
    // This window starts 1102 samples before the seam and ends 1103 after it. The median stands
    // for the usual loudness, since one odd window hardly moves it.
    EXPECT_NEAR(level(once.size() - w / 2), median, 2.0) << id;
    EXPECT_NEAR(levels.front(), median, 3.0) << id << ": a dip inside the loop";
    EXPECT_LT(std::fabs(once.back() - once.front()), 0.05) << id << ": a click at the seam";
  }
}

struct BadChart {
  const char* name;
  const char* data;  // main-data lines after a 120 BPM header
  const char* error;
};

class ChartCheckerRefuses : public testing::TestWithParam<BadChart> {};

// The header sets a tempo of 120 and defines one extended tempo, 01, as 90 BPM.
std::string withHeader(const std::string& data) {
  return "#BPM 120\n#STAGEFILE x\n#BPM01 90\n\n*---------------------- MAIN DATA FIELD\n" + data;
}

TEST_P(ChartCheckerRefuses, ChartsOutsideTheSubset) {
  auto r = checkChart(withHeader(GetParam().data));
  ASSERT_FALSE(r.ok());
  // One bad line may raise several errors, so the wanted one may stand anywhere in the list.
  bool found = std::any_of(r.errors.begin(), r.errors.end(), [](const std::string& e) {
    return e.find(GetParam().error) != std::string::npos;
  });
  EXPECT_TRUE(found) << r.errors.front();
}

// A data line holds three digits of measure, two of channel, then evenly spaced two-character
// cells. #00051:01000001 starts a long note on lane 1 at 0 ms and ends it at 1500 ms;
// #00011:00010000 puts a note at 500 ms, inside it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChartCheckerRefuses,
    testing::Values(
        BadChart{"unpaired", "#00051:01000000\n", "unpaired long note on lane 1"},
        BadChart{"inside", "#00051:01000001\n#00011:00010000\n", "note inside a long note"},
        BadChart{"gateClosed", "#00014:01000000\n", "outside an open gate"},
        BadChart{"gateAfterClose", "#00056:01010101\n#00114:01\n", "outside an open gate"},
        BadChart{"channel16", "#00016:01\n", "outside the accepted set"},
        BadChart{"order", "#00211:01\n#00111:01\n", "out of measure order"},
        BadChart{"unit", "#00011:02\n", "not allowed"},
        BadChart{"twoStarts", "#00001:0A0A\n", "more than one music start"},
        BadChart{"noDefinition", "#00008:01\n#00108:01\n", "without a definition"}),
    [](const auto& info) { return std::string(info.param.name); });

// A chart that the format check accepts but the playability check must refuse. level matters
// because the limit on quick repeats depends on it.
struct HardChart {
  const char* name;
  int level;
  std::string data;  // main-data lines after a 120 BPM header: a measure lasts 2000 ms
  const char* error;
};

class PlayabilityRefuses : public testing::TestWithParam<HardChart> {};

// `count` taps on `lane`, one per quarter of consecutive measures from measure 1 on (500 ms apart).
std::string taps(int lane, int count) {
  // Indexed by lane: lane 3 is written on channel 18 and lane 5 on 13. Entry 0 only fills the
  // place, as lanes count from 1.
  static const char* channel[8] = {"", "11", "12", "18", "19", "13", "15", "14"};
  std::string out;
  // Runs until the measures cover count: 9 taps take three, and the third is 01000000, with its
  // last three quarters empty.
  for (int m = 0; m * 4 < count; ++m) {
    char head[16];
    std::snprintf(head, sizeof head, "#%03d%s:", m + 1, channel[lane]);
    out += head;
    for (int q = 0; q < 4; ++q) out += m * 4 + q < count ? "01" : "00";
    out += "\n";
  }
  return out;
}

// One note per lane of `lanes` in turn, evenly over each of `measures` measures.
std::string interleaved(std::initializer_list<int> lanes, int measures) {
  static const char* channel[8] = {"", "11", "12", "18", "19", "13", "15", "14"};
  std::string out;
  const size_t n = lanes.size();
  for (int m = 1; m <= measures; ++m) {
    std::map<std::string, std::string> cells;
    size_t k = 0;
    for (int lane : lanes) {
      // Makes an all-zero line on a channel's first use in the measure and finds it again later,
      // so a repeated lane shares one line. {1, 3, 4, 1, 3, 4} has 6 cells a measure, and channel
      // 11 becomes 010000010000.
      auto& cell = cells.try_emplace(channel[lane], 2 * n, '0').first->second;
      cell[2 * k + 1] = '1';
      ++k;
    }
    for (const auto& [ch, data] : cells) {
      char head[16];
      std::snprintf(head, sizeof head, "#%03d%s:", m, ch.c_str());
      out += head + data + "\n";
    }
  }
  return out;
}

TEST_P(PlayabilityRefuses, ChartsAThumbCannotPlay) {
  const auto& c = GetParam();
  auto r = checkChart("#BPM 120\n#PLAYLEVEL " + std::to_string(c.level) +
                      "\n#STAGEFILE x\n\n*---------------------- MAIN DATA FIELD\n" + c.data);
  // The chart has to pass the format check first, so that the error below comes from the
  // playability check.
  ASSERT_TRUE(r.ok()) << r.errors.front();
  auto errors = musicgen::checkPlayable(r.chart);
  bool found = std::any_of(errors.begin(), errors.end(), [&](const std::string& e) {
    return e.find(c.error) != std::string::npos;
  });
  EXPECT_TRUE(found) << (errors.empty() ? "no error" : errors.front());
}

// fastRepeat writes 16 cells of 125 ms with the last two filled, so its taps are 125 ms apart.
// tapRightAfterHold releases 1000 ms into the measure and taps in cell 9, at 1125 ms. longRun has
// 9 taps, one over the limit. laneTwoIdle spreads 6 * 6 = 36 notes over lanes 1, 3 and 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayabilityRefuses,
    testing::Values(
        HardChart{"threeAtOnce", 10, "#00111:01\n#00112:01\n#00119:01\n",
                  "two presses for one thumb (lanes 1 and 2)"},
        HardChart{"gateCounts", 10, "#00156:0101\n#00211:01\n#00219:01\n#00214:01\n#00356:0101\n",
                  "a gate note while both thumbs are busy"},
        HardChart{"gateHoldWantsAThumb", 10,
                  "#00156:0101\n#00254:01000100\n#00211:00010000\n#00219:0000000100000000\n"
                  "#00356:0101\n",
                  "a held gate note while both thumbs are busy"},
        HardChart{"holdAndTapOneHand", 10, "#00151:01000100\n#00112:00010000\n",
                  "two presses for one thumb (lanes 1 and 2)"},
        HardChart{"releaseOntoTheNextLane", 10, "#00151:01000100\n#00113:00000100\n",
                  "two presses for one thumb (lanes 1 and 5)"},
        HardChart{"fastRepeat", 7, "#00111:" + std::string(28, '0') + "0101\n",
                  "lane 1 repeated within 250 ms"},
        HardChart{
            "tapRightAfterHold", 7,
            "#00113:" + std::string(18, '0') + "01" + std::string(12, '0') + "\n#00153:0101\n",
            "lane 5 repeated within 250 ms"},
        HardChart{"longRun", 10, taps(3, 9), "more than 8 notes in a row on lane 3"},
        HardChart{"oneSidedStream", 10, interleaved({5, 5, 6, 1, 2, 3, 4}, 6),
                  "stream lanes unbalanced"},
        HardChart{"laneTwoIdle", 2, interleaved({1, 3, 4, 1, 3, 4}, 6),
                  "main lane 2 carries 0 of 36 notes"}),
    [](const auto& info) { return std::string(info.param.name); });

// The last data line puts two notes 125 ms apart on lane 3, a spacing that the cases above see
// refused at level 7 and that level 8 allows.
TEST(Playability, TwoThumbsMayShareTheWorkAndHarderLevelsRepeatFaster) {
  // One press per thumb: a chord across the halves, a hold under the other thumb's taps, a gate
  // tap beside one thumb, a held gate note while only the left thumb plays; quick repeats at 8.
  auto r = checkChart(
      "#BPM 120\n#PLAYLEVEL 8\n#STAGEFILE x\n\n*---------------------- MAIN DATA FIELD\n"
      "#00111:01\n#00119:01\n#00151:00010001\n#00118:00010100\n#00256:0101\n#00313:01\n"
      "#00314:01\n#00354:0000000001000001\n#00312:0000000000000100\n#00456:0101\n"
      "#00518:0101" +
      std::string(28, '0') + "\n");
  ASSERT_TRUE(r.ok()) << r.errors.front();
  EXPECT_TRUE(musicgen::checkPlayable(r.chart).empty()) << musicgen::checkPlayable(r.chart).front();
}

TEST(ChartChecker, ReadsTimesAsTheGameDoes) {
  // Measure 1 of length 0.75 lasts 1500 ms; measure 2 switches to 180 BPM (B4); measure 3 takes
  // the first extended tempo; the gate is open from 8500 ms between its two marker pairs.
  auto r = checkChart(withHeader(
      "#00001:0A\n#00011:00010000\n#00102:0.75\n#00203:B4\n#00212:01\n#00308:01\n#00318:0001\n"
      "#00456:0101\n#00514:01\n#00556:0101\n"));
  ASSERT_TRUE(r.ok()) << r.errors.front();
  // Measure 0 lasts 2000 ms at 120 BPM, so the second of its four cells is at 500.
  EXPECT_DOUBLE_EQ(r.chart.shorts[1][0].ms, 500);
  EXPECT_DOUBLE_EQ(r.chart.shorts[2][0].ms, 3500);
  const double m3 = 3500 + 4 * 60000.0 / 180;
  // The note is in the second of two cells, half a measure of 90 BPM in: 4833.33 + 1333.33 =
  // 6166.67 ms.
  EXPECT_NEAR(r.chart.shorts[3][0].ms, m3 + 4 * 60000.0 / 90 / 2, 1e-9);
  EXPECT_EQ(r.chart.holds[8].size(), 4u);
  EXPECT_EQ(r.chart.shorts[7].size(), 1u);
}
