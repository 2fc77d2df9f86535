// `variety`: how much the charts of a track folder differ from one another. Reads the chart files
// straight off their measure lines, so a bar's rhythm is its onsets on the sixteenth grid
// whatever the tempo does.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "play/bms_reader.h"

namespace chart_tool {
namespace {

namespace fs = std::filesystem;

// A note's start only; step counts sixteenths from the beginning of its bar.
struct Note {
  int bar, step, lane;  // lane 1..7, 7 the gate lane
  bool hold;
};

// One chart on the sixteenth grid. readGrid fills all but track, file and rank, which
// varietyCommand sets.
struct GridChart {
  std::string track, file;
  int level = 0;
  int rank = 0;                                // 0 for a track's easiest chart, 1 for the next, ...
  int bars = 0;                                // measures up to the last one with data
  std::vector<int> barSteps;                   // sixteenths per measure
  std::vector<Note> notes;                     // note starts
  std::vector<std::pair<int, int>> gateMarks;  // (bar, step) of the gate markers in order
};

// Collects the lines first and places notes afterwards, because a bar's length may be given below
// its notes. Only a file that cannot be opened returns false; lines of another form are skipped.
bool readGrid(const fs::path& path, GridChart& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::map<int, double> factor;
  struct Line {
    int bar;
    std::string channel, data;
  };
  std::vector<Line> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("#PLAYLEVEL ", 0) == 0) out.level = std::atoi(line.c_str() + 11);
    // A measure line has three digits of bar, two characters of channel, a colon and data:
    // "#00411:0100" is bar 4, channel 11, data 0100.
    if (line.size() < 8 || line[0] != '#' || line[6] != ':') continue;
    // Keeps out headers that happen to have a colon in the same place, such as "#TITLE:".
    if (!std::isdigit(static_cast<unsigned char>(line[1]))) continue;
    Line l{std::atoi(line.substr(1, 3).c_str()), line.substr(4, 2), line.substr(7)};
    // The length line also goes into lines, so its bar counts towards out.bars and the index into
    // barSteps below stays in range.
    if (l.channel == "02") factor[l.bar] = std::atof(l.data.c_str());
    lines.push_back(l);
  }
  for (const auto& l : lines) out.bars = std::max(out.bars, l.bar + 1);
  out.barSteps.assign(size_t(out.bars), 16);
  // A factor of 0.75 makes a bar of 12 sixteenths; bars without one keep 16.
  for (auto [bar, f] : factor) out.barSteps[size_t(bar)] = int(std::lround(16 * f));
  // Long notes pair up per lane across measures: every other mark is an end.
  std::map<int, bool> holding;
  std::stable_sort(lines.begin(), lines.end(), [](auto& a, auto& b) { return a.bar < b.bar; });
  std::vector<std::pair<std::pair<int, int>, Note>> longMarks;
  for (const auto& l : lines) {
    const char kind = l.channel[0];
    if (kind != '1' && kind != '5') continue;
    const int lane = loom::bmsReader::columnOf(l.channel[1]) + 1;  // 1..8 in the identity order
    // Zero means columnOf gave -1, a channel character without a lane.
    if (lane == 0) continue;
    // Each object takes two characters, and "00" is a rest that holds a place without making a
    // note.
    const size_t n = l.data.size() / 2;
    for (size_t i = 0; i < n; ++i) {
      if (l.data.compare(2 * i, 2, "00") == 0) continue;
      // Scales place i of n to the bar's steps and rounds: the second of three objects in a
      // 16-step bar lies at 5.33 and becomes step 5.
      const int step = int(std::lround(double(i) * out.barSteps[size_t(l.bar)] / double(n)));
      if (lane == 8) {
        out.gateMarks.push_back({l.bar, step});
      } else if (kind == '1') {
        out.notes.push_back({l.bar, step, lane, false});
      } else {
        // Long marks wait for the pairing below, as the two ends of a note may stand on different
        // lines or in different bars.
        longMarks.push_back({{l.bar, step}, {l.bar, step, lane, true}});
      }
    }
  }
  // The pairing flips a state per lane, so the marks must come in time order first.
  std::stable_sort(longMarks.begin(), longMarks.end(),
                   [](auto& a, auto& b) { return a.first < b.first; });
  for (const auto& [where, note] : longMarks) {
    bool& on = holding[note.lane];
    // Only the opening mark becomes a note. Marks at steps 0 and 8 of bar 0 and step 0 of bar 1 in
    // one lane give notes at the first and third.
    if (!on) out.notes.push_back(note);
    on = !on;
  }
  std::sort(out.gateMarks.begin(), out.gateMarks.end());
  // kindsOf relies on this order: it groups notes of one step by comparing neighbours only.
  std::stable_sort(out.notes.begin(), out.notes.end(), [](const Note& a, const Note& b) {
    return a.bar != b.bar ? a.bar < b.bar : (a.step != b.step ? a.step < b.step : a.lane < b.lane);
  });
  return true;
}

// A bar's rhythm: its length and the sixteenths on which anything starts.
std::string rhythmOf(const GridChart& c, int bar, bool gateOnly = false) {
  // The set merges a chord into one onset and sorts the steps. Lanes are left out, so the same
  // rhythm on other lanes gives the same key.
  std::set<int> steps;
  for (const auto& n : c.notes)
    if (n.bar == bar && (!gateOnly || n.lane == 7)) steps.insert(n.step);
  if (steps.empty()) return {};
  // Onsets 0, 4 and 8 in a full bar give "16:0,4,8,". The leading length keeps bars of different
  // length apart; an empty bar gives an empty string.
  std::string key = std::to_string(c.barSteps[size_t(bar)]) + ":";
  for (int s : steps) key += std::to_string(s) + ",";
  return key;
}

// Two groups of three lanes; the gate lane belongs to neither and gives -1.
int hand(int lane) {
  if (lane == 1 || lane == 2 || lane == 5) return 0;
  if (lane == 3 || lane == 4 || lane == 6) return 1;
  return -1;
}

// The figures a bar is made of, told from the notes alone.
std::set<std::string> kindsOf(const GridChart& c, int bar, std::vector<int>& handOfHalf) {
  std::set<std::string> kinds;
  // Notes on the same step form one moment. The pointers go into c.notes, which must not change
  // meanwhile.
  std::vector<std::vector<const Note*>> moments;
  for (const auto& n : c.notes) {
    if (n.bar != bar) continue;
    if (moments.empty() || moments.back().front()->step != n.step) moments.push_back({});
    moments.back().push_back(&n);
  }
  std::vector<int> singles;  // lanes of one-note moments, in order, -1 breaking the line
  std::set<int> hands[2];    // by half bar
  for (const auto& m : moments) {
    int presses = 0;
    for (const Note* n : m) {
      if (n->hold) kinds.insert("hold");
      if (n->lane == 7) kinds.insert("gate");
      if (n->lane == 5 || n->lane == 6) kinds.insert("stream");
      // The comparison picks the half: in a 16-step bar, steps 0 to 7 go to the first and 8
      // onwards to the second.
      if (hand(n->lane) >= 0) hands[n->step * 2 >= c.barSteps[size_t(bar)]].insert(hand(n->lane));
      // Gate notes are not counted, so one note together with a gate note is no chord.
      presses += n->lane != 7;
    }
    if (presses >= 2) kinds.insert("chord");
    // A chord, a gate note or a note sharing its step with one gives -1, which breaks the figures
    // searched for below.
    singles.push_back(m.size() == 1 && m.front()->lane != 7 ? m.front()->lane : -1);
  }
  // Figures are told from neighbouring moments, whatever the gap between them, and do not reach
  // across the bar line. Adding to i instead of subtracting from the size keeps an empty list from
  // wrapping round.
  for (size_t i = 0; i + 1 < singles.size(); ++i)
    if (singles[i] > 0 && singles[i] == singles[i + 1]) kinds.insert("jack");
  for (size_t i = 0; i + 3 < singles.size(); ++i) {
    const int a = singles[i], b = singles[i + 1];
    // Four single notes on alternating lanes, such as 1, 3, 1, 3.
    if (a > 0 && b > 0 && a != b && singles[i + 2] == a && singles[i + 3] == b)
      kinds.insert("trill");
    bool up = true, down = true;
    for (size_t k = i; k < i + 3; ++k) {
      const int x = singles[k], y = singles[k + 1];
      // With lanes 1 to 4 only, four steps in one direction can be just 1, 2, 3, 4 or the reverse.
      if (x < 1 || x > 4 || y < 1 || y > 4) up = down = false;
      up = up && y == x + 1;
      down = down && y == x - 1;
    }
    if (up || down) kinds.insert("stair");
  }
  // A half gets its hand when one hand alone plays it, -1 when both do and -2 when neither does,
  // as with gate notes only.
  for (int h = 0; h < 2; ++h)
    handOfHalf[size_t(2 * bar + h)] =
        hands[h].size() == 1 ? *hands[h].begin() : (hands[h].empty() ? -2 : -1);
  return kinds;
}

// Counts are in bars, apart from distinct, which counts rhythms. chart points into the charts
// vector, so that must not grow while rows exist.
struct Row {
  const GridChart* chart;
  int filled = 0, shared = 0, sharedAtRank = 0, distinct = 0;
  std::string gate, gateRhythm;
  std::map<std::string, int> kinds;
};

std::string percent(int part, int whole) {
  // An empty whole gives "0.0" instead of a division by zero; 3 of 8 gives "37.5".
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.1f", whole ? 100.0 * part / whole : 0.0);
  return buf;
}

}  // namespace

int varietyCommand(const Args& args) {
  if (args.size() != 1) {
    std::fputs("usage: tenvra-chart variety TRACKDIR   (the folder of track folders)\n", stderr);
    return 2;
  }
  std::vector<GridChart> charts;
  std::vector<fs::path> tracks;
  std::error_code ec;
  // With ec, a folder that cannot be opened gives an empty range, and the check after the loop
  // reports it.
  for (const auto& e : fs::directory_iterator(args[0], ec))
    if (e.is_directory()) tracks.push_back(e.path());
  if (ec) {
    std::fprintf(stderr, "tenvra-chart variety: cannot read %s\n", args[0].c_str());
    return 1;
  }
  // Directory order is unspecified; sorting keeps the tracks of the table in a steady order.
  std::sort(tracks.begin(), tracks.end());
  for (const auto& t : tracks) {
    std::vector<GridChart> own;
    for (const auto& e : fs::directory_iterator(t)) {
      if (e.path().extension() != ".bms") continue;
      GridChart c;
      c.track = t.filename().string();
      c.file = e.path().filename().string();
      if (!readGrid(e.path(), c)) {
        std::fprintf(stderr, "tenvra-chart variety: cannot read %s\n", e.path().c_str());
        return 1;
      }
      own.push_back(std::move(c));
    }
    std::sort(own.begin(), own.end(), [](auto& a, auto& b) { return a.level < b.level; });
    for (size_t i = 0; i < own.size(); ++i) {
      // The rank comes from the place among the track's own charts: levels 3, 7 and 12 become 0, 1
      // and 2.
      own[i].rank = int(i);
      charts.push_back(std::move(own[i]));
    }
  }
  if (charts.empty()) {
    std::fprintf(stderr, "tenvra-chart variety: no charts under %s\n", args[0].c_str());
    return 1;
  }

  // rhythm -> tracks it occurs in
  std::map<std::string, std::set<std::string>> where;
  // Both maps keep sets of tracks, so a rhythm repeated in one track's charts counts once. They
  // must be complete before the rows are worked out.
  std::map<std::pair<int, std::string>, std::set<std::string>> whereAtRank;
  for (const auto& c : charts)
    for (int b = 0; b < c.bars; ++b)
      if (auto r = rhythmOf(c, b); !r.empty()) {
        where[r].insert(c.track);
        whereAtRank[{c.rank, r}].insert(c.track);
      }

  std::vector<Row> rows;
  std::map<std::string, int> gateRhythms, gatePlaces;
  for (const auto& c : charts) {
    Row row{&c};
    std::set<std::string> own;
    // Two halves per bar, starting as unplayed, which is what the empty bars skipped below keep.
    std::vector<int> handOfHalf(size_t(2 * c.bars), -2);
    for (int b = 0; b < c.bars; ++b) {
      auto r = rhythmOf(c, b);
      if (r.empty()) continue;
      ++row.filled;
      // The chart's own track is in the set, so more than one means another track has the rhythm
      // too.
      row.shared += where[r].size() > 1;
      row.sharedAtRank += whereAtRank[{c.rank, r}].size() > 1;
      own.insert(r);
      for (const auto& k : kindsOf(c, b, handOfHalf)) ++row.kinds[k];
    }
    // Call and response: half a bar played by one hand answered by the next half on the other
    // (counted once per bar in which an answer begins).
    for (int b = 0; b < c.bars; ++b) {
      bool answered = false;
      // The first half is compared with the last half of the bar before, so an answer across the
      // bar line counts for the later bar; h > 0 spares the very first half.
      for (int h = 2 * b; h < 2 * b + 2 && !answered; ++h)
        answered = h > 0 && handOfHalf[size_t(h - 1)] >= 0 && handOfHalf[size_t(h)] >= 0 &&
                   handOfHalf[size_t(h - 1)] != handOfHalf[size_t(h)];
      // Adding zero still creates the entry, so a chart without answers shows "answer 0".
      row.kinds["answer"] += answered;
    }
    row.distinct = int(own.size());
    if (c.gateMarks.size() >= 4) {
      // The stretch runs from the second marker's bar to the third's, both included; this relies
      // on readGrid having sorted the markers.
      const int from = c.gateMarks[1].first, to = c.gateMarks[2].first;
      row.gate =
          std::to_string(from) + "-" + std::to_string(to) + " (" + percent(from, c.bars) + "%)";
      for (int b = from; b <= to; ++b) {
        auto r = rhythmOf(c, b, true);
        // Drops the length before the colon and writes "-" for a bar without gate notes, so three
        // bars may read "0,4,|-|8,|".
        row.gateRhythm += (r.empty() ? std::string("-") : r.substr(r.find(':') + 1)) + "|";
      }
      ++gateRhythms[row.gateRhythm];
      // Counted from the end: a start at bar 48 of 64 gives -16, the same place as bar 32 of 48.
      ++gatePlaces[std::to_string(from - c.bars)];
    } else {
      row.gate = "none";
    }
    rows.push_back(std::move(row));
  }

  std::printf("%-14s %-6s %5s %5s %7s %8s  %-16s %s\n", "track", "file", "level", "bars", "shared%",
              "distinct", "gate bars", "kinds (bars)");
  std::map<int, std::pair<int, int>> byRank;  // difficulty rank -> shared, filled
  std::map<int, int> atRank;                  // difficulty rank -> shared with the same rank
  std::map<int, int> distinctByRank;
  std::map<int, int> chartsByRank;
  for (const auto& r : rows) {
    const int rank = r.chart->rank;
    std::string kinds;
    for (const auto& [k, n] : r.kinds) kinds += k + " " + std::to_string(n) + ", ";
    if (!kinds.empty()) kinds.resize(kinds.size() - 2);
    // The bars column shows bars with notes, the base of the shared percentage, not the chart's
    // full length.
    std::printf("%-14s %-6s %5d %5d %7s %8d  %-16s %s\n", r.chart->track.c_str(),
                r.chart->file.c_str(), r.chart->level, r.filled,
                percent(r.shared, r.filled).c_str(), r.distinct, r.gate.c_str(), kinds.c_str());
    // Sums of bars are kept rather than percentages, so a long chart weighs more in the
    // difficulty's figure.
    byRank[rank].first += r.shared;
    atRank[rank] += r.sharedAtRank;
    byRank[rank].second += r.filled;
    distinctByRank[rank] += r.distinct;
    ++chartsByRank[rank];
  }
  std::printf("\nbars whose rhythm occurs in another track's charts:\n");
  static const char* names[] = {"easy", "normal", "hard"};
  int shared = 0, filled = 0;
  for (const auto& [k, v] : byRank) {
    // The last figure is a mean per chart: charts with 30 and 20 rhythms give 25.0, even if some
    // occur in both.
    std::printf(
        "  %-7s %s %% of %d bars (%s %% against the same difficulty), %.1f distinct rhythms per "
        "chart\n",
        k < 3 ? names[k] : "more", percent(v.first, v.second).c_str(), v.second,
        percent(atRank[k], v.second).c_str(), double(distinctByRank[k]) / chartsByRank[k]);
    shared += v.first;
    filled += v.second;
  }
  std::printf("  all     %s %% of %d bars\n", percent(shared, filled).c_str(), filled);
  int gated = 0;
  // Each chart with a gate stretch added one, so the sum is the number of such charts.
  for (auto& [k, n] : gateRhythms) gated += n;
  std::printf("gate stretches: %d, %zu distinct rhythms, %zu distinct places (bars from the end)\n",
              gated, gateRhythms.size(), gatePlaces.size());
  return 0;
}

}  // namespace chart_tool
