// Replays: every generated play of every shipped chart is re-run by the play core with the very
// same outcome, judgement for judgement; damaged, foreign and forged replays are refused with
// their reason; a dense full combo stays small.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "play/chart_text.h"
#include "play/replay_run.h"
#include "support/human_player.h"

namespace fs = std::filesystem;
using namespace loom;
using loom_test::HumanStyle;

namespace {

// One chart found on disk: `name` is "folder/file.bms" for messages and sorting, `bytes` is the
// file's raw content, which is what a replay is checked against.
struct ShippedChart {
  std::string name, bytes;
};

// Walks the track data folder and all its subfolders. A missing folder gives an empty list, not an
// error, and the tests that need charts skip themselves on that.
std::vector<ShippedChart> shippedCharts() {
  std::vector<ShippedChart> out;
  const fs::path root = fs::path(LOOM_TEST_SERVER_ROOT) / "DataDownload" / "TrackData";
  if (!fs::exists(root)) return out;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    if (e.path().extension() != ".bms") continue;
    // Binary mode, so that no newline translation changes the text: one extra byte makes it
    // another chart to the replay check.
    std::ifstream f(e.path(), std::ios::binary);
    out.push_back({e.path().parent_path().filename().string() + "/" + e.path().filename().string(),
                   std::string((std::istreambuf_iterator<char>(f)), {})});
  }
  // Directory order is unspecified, and a chart's place in this list seeds its plays. Sorting
  // keeps the seeds the same from run to run as long as the set of charts is the same.
  std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.name < b.name; });
  return out;
}

// The settings of one generated play. `rules`, `lanes`, `sync` and `precise` set up the play,
// `style` drives the simulated player, and `what` names the plan in a failure message.
struct PlayPlan {
  const char* what;
  PlayRules rules;
  bmsReader::LaneIndex lanes;
  double sync;
  bool precise;
  HumanStyle style;
};

// Gives five plans that take the seeds `seed` to `seed + 4`. Callers must space their seeds by at
// least five if no two plays are to share one.
std::vector<PlayPlan> plansFor(unsigned seed) {
  return {
      {"easy, keys, a little late",
       {.judgeMode = EASY},
       bmsReader::IDENTITY_LANES,
       0,
       false,
       {.biasMs = 12, .jitterMs = 18, .missChance = 0.05, .earlyRelease = 0.3, .seed = seed}},
      {"hard, mirrored, precise touches, stalls",
       {.judgeMode = HARD},
       bmsReader::MIRROR_LANES,
       40,
       true,
       {.biasMs = -8,
        .jitterMs = 30,
        .missChance = 0.2,
        .earlyRelease = 0.5,
        .frameJitterMs = 4,
        .stallChance = 0.02,
        .touch = true,
        .seed = seed + 1}},
      {"story gauge that may empty, shuffled lanes",
       {.judgeMode = NORMAL, .gaugeMode = 3, .isStory = true},
       {3, 6, 1, 5, 2, 4},
       -25,
       false,
       {.jitterMs = 70, .missChance = 0.3, .earlyRelease = 0.4, .seed = seed + 2}},
      {"sudden, precise, forced fail halfway",
       {.judgeMode = SUDDEN, .gaugeMode = 2},
       {2, 1, 4, 3, 6, 5},
       0,
       true,
       {.jitterMs = 25,
        .missChance = 0.1,
        .forceEndAt = 40000,
        .forceClear = false,
        .seed = seed + 3}},
      {"autoplay switched on late",
       {.judgeMode = EASY},
       bmsReader::IDENTITY_LANES,
       0,
       false,
       {.jitterMs = 40, .missChance = 0.15, .autoPlayAt = 30000, .seed = seed + 4}},
  };
}

// Compares in order and without tolerance, the offset included: a re-run that gives the same
// grades at slightly different offsets counts as a mismatch.
bool sameJudgements(const std::vector<replay::Judgement>& a,
                    const std::vector<replay::Judgement>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].lane != b[i].lane || a[i].grade != b[i].grade || a[i].kind != b[i].kind ||
        a[i].offsetMs != b[i].offsetMs)
      return false;
  return true;
}

// The size check comes first because the loop indexes `b` by the length of `a`. Times are compared
// exactly, so encoding must not lose any of an event's `us`.
bool sameEvents(const std::vector<replay::Event>& a, const std::vector<replay::Event>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].kind != b[i].kind || a[i].us != b[i].us || a[i].lane != b[i].lane ||
        a[i].touch != b[i].touch || a[i].timed != b[i].timed || a[i].on != b[i].on)
      return false;
  return true;
}

// Each play is made live, encoded, decoded and run again from the decoded copy. The events check
// the encoding, and the outcome and judgements check the re-run.
TEST(Replay, EveryShippedChartRerunsExactly) {
  const auto charts = shippedCharts();
  if (charts.empty()) GTEST_SKIP() << "content not built";
  int plays = 0, mismatches = 0;
  std::map<replay::ReplayEnd, int> ends;
  for (size_t c = 0; c < charts.size(); ++c) {
    // Chart 0 uses the seeds 1 to 5, chart 1 uses 11 to 15, and so on, so no two plays share a
    // seed.
    for (const PlayPlan& plan : plansFor(static_cast<unsigned>(c * 10 + 1))) {
      const auto live = loom_test::playLive(charts[c].bytes, plan.lanes, plan.sync, plan.rules,
                                            plan.precise, plan.style);
      ++plays;
      ++ends[live.replay.outcome.end];
      const std::string bytes = replay::encode(live.replay);
      std::string error;
      auto decoded = replay::decode(bytes, error);
      // The re-run gets the decoded replay and the chart, but not the plan: lanes, sync and rules
      // have to come out of the replay itself. When decoding fails, `error` keeps its reason for
      // the message below.
      auto run = decoded ? replay::verify(*decoded, charts[c].bytes, error) : std::nullopt;
      // `run` must be tested first: it is set only if `decoded` is, which makes the dereference
      // after it valid.
      const bool same = run && sameEvents(decoded->events, live.replay.events) &&
                        run->outcome == live.replay.outcome &&
                        sameJudgements(run->judgements, live.judgements);
      if (!same) {
        ++mismatches;
        ADD_FAILURE() << charts[c].name << " (" << plan.what << "): " << error;
      }
    }
  }
  // The division needs at least one chart, which the skip above ensures. Reading an end that did
  // not occur adds it to the map with a count of 0.
  std::printf(
      "replays re-run: %zu charts x %d plays = %d, mismatches %d (music over %d, gauge "
      "empty %d, forced %d)\n",
      charts.size(), plays / static_cast<int>(charts.size()), plays, mismatches,
      ends[replay::ReplayEnd::MusicOver], ends[replay::ReplayEnd::GaugeEmpty],
      ends[replay::ReplayEnd::ForceFail] + ends[replay::ReplayEnd::ForceClear]);
  EXPECT_EQ(mismatches, 0);
  // The plans reach every way a play ends.
  EXPECT_GT(ends[replay::ReplayEnd::GaugeEmpty], 0);
  EXPECT_GT(ends[replay::ReplayEnd::ForceFail], 0);
  EXPECT_GT(ends[replay::ReplayEnd::MusicOver], 0);
}

// Two measures with a long note: the refusals need no built content.
std::string smallChart(std::string_view notes) {
  // `notes` fills channel 11 of measure 0. "01000100" and "00010001" hold the same number of notes
  // at different places, so the two charts differ in timing but not in length.
  const std::string first = "#00011:" + std::string(notes);
  return loom::test::chart120({first, "#00112:01010101", "#00251:01000001"});
}

TEST(Replay, RefusesWhatIsNotItsPlay) {
  const std::string chart = smallChart("01000100");
  const auto live = loom_test::playLive(chart, bmsReader::IDENTITY_LANES, 0, {}, true,
                                        {.jitterMs = 10, .seed = 3});
  const std::string good = replay::encode(live.replay);
  std::string error;
  // The untouched replay has to pass first, otherwise the refusals below would prove nothing about
  // the damage.
  ASSERT_TRUE(replay::verify(*replay::decode(good, error), chart, error)) << error;

  // Changes a copy of the replay and encodes it again, so the bytes are well formed and the
  // content is what must be refused. The cuts and byte edits below work on the encoded form
  // instead.
  auto withEvents = [&](auto change) {
    replay::Replay r = live.replay;
    change(r);
    return replay::encode(r);
  };
  // `reason` is a part of the expected error text, not the whole of it.
  struct Case {
    const char* name;
    std::string bytes, chart, reason;
  };
  const std::vector<Case> cases = {
      {"another chart", good, smallChart("00010001"), "another chart"},
      {"the chart changed by one byte", good, chart + "\n", "another chart"},
      {"cut short in the header", good.substr(0, 20), chart, "cut short"},
      {"cut short in the events", good.substr(0, good.size() - 40), chart, "cut short"},
      {"events end before the play",
       withEvents([](replay::Replay& r) { r.events.resize(r.events.size() / 2); }), chart,
       "events end before the play"},
      {"events after the end", withEvents([](replay::Replay& r) {
         // 16667 µs is about one frame at 60 per second. The added event keeps the time order, so
         // its place after the end is what gets it refused.
         r.events.push_back({.kind = replay::EventKind::Frame, .us = r.events.back().us + 16667});
       }),
       chart, "after the play ended"},
      {"a frame going back",
       withEvents([](replay::Replay& r) { r.events[r.events.size() / 2].us -= 200000; }), chart,
       "out of order"},
      {"a forged score", withEvents([](replay::Replay& r) { r.outcome.score += 100; }), chart,
       "differs from its re-run"},
      {"a forged end",
       withEvents([](replay::Replay& r) { r.outcome.end = replay::ReplayEnd::ForceClear; }), chart,
       "differs from its re-run"},
      {"not a replay", "TLRQ" + good.substr(4), chart, "not a replay"},
      {"a later format", good.substr(0, 4) + '\x09' + good.substr(5), chart, "format 9"},
      {"trailing bytes", good + "x", chart, "bytes after the last event"},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that a reason left by the one before cannot satisfy this one.
    error.clear();
    auto r = replay::decode(c.bytes, error);
    // Either step may refuse. The result is dropped because the text in `error` decides the case.
    if (r) replay::verify(*r, c.chart, error);
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

TEST(Replay, TextFormRoundTripsAndRefusesDamage) {
  // The last string needs its explicit length of 5: it holds a zero byte, where a plain literal
  // would end, and a 0xFF byte.
  for (std::string bytes :
       {std::string(), std::string("a"), std::string("ab"), std::string("abc\0\xff", 5)}) {
    EXPECT_EQ(replay::fromText(replay::toText(bytes)), bytes);
  }
  // Damaged text must give no value at all, which differs from the empty string that an empty
  // input gives back.
  EXPECT_FALSE(replay::fromText("abc"));
  EXPECT_FALSE(replay::fromText("ab!?"));
}

TEST(Replay, DenseFullComboStaysSmall) {
  const auto charts = shippedCharts();
  if (charts.empty()) GTEST_SKIP() << "content not built";
  const ShippedChart* densest = nullptr;
  size_t most = 0;
  for (const auto& c : charts) {
    std::string e;
    auto chart = bmsReader::readText(c.bytes, bmsReader::IDENTITY_LANES, 0, e);
    size_t n = 0;
    // Hold entries count in pairs, one pair to a long note: a lane with 10 notes and 4 hold
    // entries adds 12.
    for (const auto& l : chart->lanes) n += l.note.size() + l.hold.size() / 2;
    // A strict comparison, so the first chart by name wins a tie, and `densest` stays null if no
    // chart has a note.
    if (n > most) most = n, densest = &c;
  }
  ASSERT_TRUE(densest);
  const auto full = loom_test::playLive(densest->bytes, bmsReader::IDENTITY_LANES, 0,
                                        {.judgeMode = EASY}, false, {.jitterMs = 6, .seed = 5});
  // About half the notes are missed here, with precise input on. Its size is printed for
  // comparison and has no limit to meet.
  const auto half =
      loom_test::playLive(densest->bytes, bmsReader::IDENTITY_LANES, 0, {.judgeMode = EASY}, true,
                          {.jitterMs = 40, .missChance = 0.5, .seed = 6});
  const auto& o = full.replay.outcome;
  // The size limit is meant for a full combo, so the simulated player must really have made one,
  // with no RED or YELLOW.
  EXPECT_EQ(o.judge[RED] + o.judge[YELLOW], 0) << "not a full combo";
  const size_t fullBytes = replay::encode(full.replay).size();
  const size_t halfBytes = replay::encode(half.replay).size();
  std::printf(
      "densest chart %s (%zu notes): full combo replay %zu bytes, half played %zu bytes "
      "(rate %s)\n",
      densest->name.c_str(), most, fullBytes, halfBytes,
      formatRate(half.replay.outcome.rate).c_str());
  // The limit is 51200 bytes, and a replay of exactly that size already fails.
  EXPECT_LT(fullBytes, 50u * 1024);
}

}  // namespace
