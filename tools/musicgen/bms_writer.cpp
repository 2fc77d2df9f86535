/*
 * Turns a finished chart into BMS text, and into a plain list of onset times for the same notes.
 * For the text, units first go into step cells kept per measure and channel, then rows for tempo
 * and length changes are added, and only then are the header and the data lines printed, in the
 * map's sorted order. The onset list skips the cells and works from frame times and the tempo map.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <sstream>

#include "chart.h"
#include "render.h"

namespace musicgen {
namespace {

// The index is not checked: lane must be 1 to 7, and lane 0 gives an empty name.
const char* shortChannel(int lane) {
  static const char* ch[] = {"", "11", "12", "18", "19", "13", "15", "14"};
  return ch[lane];
}
// Entry 8 is the gate-marker channel, which has no short counterpart.
const char* longChannel(int lane) {
  static const char* ch[] = {"", "51", "52", "58", "59", "53", "55", "54", "56"};
  return ch[lane];
}

// Keeps at most three decimals and cuts trailing zeros: 0.75 prints as 0.75, and 2.0004 prints as
// 2 because the point left bare is dropped too.
std::string number(double v) {
  char buf[32];
  if (v == std::floor(v))
    std::snprintf(buf, sizeof buf, "%.0f", v);
  else
    std::snprintf(buf, sizeof buf, "%.3f", v);
  std::string s = buf;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

// Units of one channel in one measure, reduced to the coarsest grid that keeps every position.
std::string units(const std::vector<std::string>& cells) {
  // The step is the gcd of the row length and each filled index: 16 cells with units at 4 and 12
  // give 4, so the row shrinks to 00010001.
  int g = int(cells.size());
  for (size_t i = 0; i < cells.size(); ++i)
    if (cells[i] != "00") g = std::gcd(g, int(i));
  std::string out;
  for (size_t i = 0; i < cells.size(); i += size_t(g)) out += cells[i];
  return out;
}

}  // namespace

std::string writeBms(const Chart& chart) {
  const TempoMap& map = *chart.map;
  // measure -> channel -> cells
  std::map<int, std::map<std::string, std::vector<std::string>>> data;
  // A row is created on first use with one cell per step of its measure; a second unit on the same
  // cell replaces the first.
  auto put = [&](int step, const std::string& channel, const std::string& unit) {
    int bar = map.barOfStep(step);
    auto& cells = data[bar][channel];
    if (cells.empty()) cells.assign(size_t(map.bars[size_t(bar)].steps), "00");
    cells[size_t(step - map.bars[size_t(bar)].firstStep)] = unit;
  };
  put(chart.musicStartStep, "01", "0A");
  for (int e : chart.events) put(e, "01", "99");
  for (const auto& n : chart.notes) {
    if (n.endStep < 0) {
      put(n.step, shortChannel(n.lane), "01");
    } else {
      put(n.step, longChannel(n.lane), "01");
      put(n.endStep, longChannel(n.lane), "01");
    }
  }
  for (const auto& g : chart.gates) {
    put(g.startStep, longChannel(8), "01");
    put(g.endStep, longChannel(8), "01");
  }
  int lastBar = data.empty() ? 0 : data.rbegin()->first;
  // These rows stay empty because their text is taken from the Bar when printed. Bars after the
  // last unit get none.
  for (int b = 0; b <= lastBar; ++b) {
    const Bar& bar = map.bars[size_t(b)];
    if (bar.factor != 1.0) data[b]["02"] = {};
    if (bar.tempoChannel == 3) data[b]["03"] = {};
    if (bar.tempoChannel == 8) data[b]["08"] = {};
  }

  std::ostringstream out;
  out << "*---------------------- HEADER FIELD\n\n";
  out << "#PLAYER 1\n#GENRE SPACE\n#TITLE " << chart.title << "\n#ARTIST " << chart.artist << "\n";
  out << "#BPM " << number(map.headerBpm) << "\n";
  out << "#PLAYLEVEL " << chart.level << "\n#RANK 3\n";
  // Must come before the extended tempos: checkChart reads a #BPM line above it as the header
  // tempo.
  out << "#STAGEFILE jacket.jpg\n";
  for (size_t i = 0; i < map.extended.size(); ++i) {
    char idx[24];
    std::snprintf(idx, sizeof idx, "%02zu", i + 1);
    out << "#BPM" << idx << " " << number(map.extended[i]) << "\n";
  }
  out << "\n*---------------------- MAIN DATA FIELD\n\n";
  for (const auto& [bar, channels] : data) {
    const Bar& b = map.bars[size_t(bar)];
    for (const auto& [channel, cells] : channels) {
      char head[16];
      std::snprintf(head, sizeof head, "#%03d%s:", bar, channel.c_str());
      out << head;
      if (channel == "02") {
        out << number(b.factor);
      } else if (channel == "03") {
        char hex[8];
        // The tempo is cut to a whole number and written in hexadecimal, so 160 becomes A0.
        std::snprintf(hex, sizeof hex, "%02X", int(b.bpm));
        out << hex;
      } else if (channel == "08") {
        out << "01";
      } else {
        out << units(cells);
      }
      out << "\n";
    }
  }
  return out.str();
}

std::string writeOnsets(const Chart& chart) {
  std::vector<std::pair<double, std::string>> rows;
  auto row = [&](int lane, const char* kind, int step) {
    // The distance from the music start is measured in frame times, then shifted to where the
    // chart's clock puts that start.
    double ms = frameMs(frameAt(*chart.map, step)) -
                frameMs(frameAt(*chart.map, chart.musicStartStep)) +
                chart.map->msAt(chart.musicStartStep);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d %s %.3f\n", lane, kind, ms);
    rows.push_back({ms, buf});
  };
  for (const auto& n : chart.notes) {
    if (n.endStep < 0) {
      row(n.lane, "S", n.step);
    } else {
      row(n.lane, "HS", n.step);
      row(n.lane, "HE", n.endStep);
    }
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& r : rows) out += r.second;
  return out;
}

}  // namespace musicgen
