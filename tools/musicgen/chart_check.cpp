/*
 * Parses chart text into timed notes, collecting errors instead of stopping at the first, and
 * judges whether two thumbs can play the result. Lines are gathered into one measure at a time,
 * and each finished measure is turned into millisecond times on a running clock; once the text
 * ends, the lanes are checked as a whole. The playability half works on a flat note list sorted by
 * start, which can come from a parsed chart or straight from a generator. Its results name notes
 * by index into that list, so a caller must keep the order it passed in.
 */
#include "chart_check.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

namespace musicgen {
namespace {

// Chart column (second channel character) -> play lane, identity lane order.
int laneOfColumn(char c) {
  // The inverse of the writer's channel tables. Column 6 is the gate-marker lane, 8, and 0 means
  // no lane.
  switch (c) {
    case '1':
      return 1;
    case '2':
      return 2;
    case '8':
      return 3;
    case '9':
      return 4;
    case '3':
      return 5;
    case '5':
      return 6;
    case '4':
      return 7;
    case '6':
      return 8;
  }
  return 0;
}

// The whole text must be a number, apart from trailing spaces. The copy gives strtod the
// terminating null that a string_view lacks. On failure out may already have been overwritten.
bool parseNumber(std::string_view s, double& out) {
  std::string str(s);
  while (!str.empty() && std::isspace(static_cast<unsigned char>(str.back()))) str.pop_back();
  if (str.empty()) return false;
  char* end = nullptr;
  out = std::strtod(str.c_str(), &end);
  return end && *end == '\0';
}

// Channels are held until the measure is complete because tempo and length govern every unit in
// it, yet their lines may follow the notes: the writer prints channel 01 before 02 and 03.
struct Measure {
  int number = 0;
  std::map<std::string, std::string> channels;
};

// State carried from measure to measure. process must be called in measure order, since each call
// starts at the time where the last one ended.
struct Reader {
  CheckResult result;
  // Entry 0 is the header tempo; the extended tempos follow in file order.
  std::vector<double> tempos;
  // Index of the last tempo taken from the list. Each 08 channel moves it on by one, whatever the
  // unit says.
  size_t tempoPos = 0;
  // The tempo in force, and the start of the next measure in ms.
  double tempo = 0, elapsed = 0;
  int musicStarts = 0;

  void error(int line, const std::string& what) {
    result.errors.push_back("line " + std::to_string(line) + ": " + what);
  }

  // Tempo and length are settled first because the duration depends on both, and every unit's time
  // depends on the duration. The line passed in is the last one stored for the measure, so
  // messages point there.
  void process(const Measure& m, int line) {
    double t = tempo, factor = 1.0;
    if (auto it = m.channels.find("03"); it != m.channels.end()) {
      const std::string& d = it->second;
      // strtol would stop quietly at the first bad character, so all digits are checked
      // beforehand. A0 gives 160.
      bool hex = !d.empty() && std::all_of(d.begin(), d.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c));
      });
      if (!hex || std::strtol(d.c_str(), nullptr, 16) <= 0)
        error(line, "tempo change is not a positive hexadecimal number: " + d);
      else
        t = double(std::strtol(d.c_str(), nullptr, 16));
      if (m.channels.count("08"))
        error(line, "tempo change and extended tempo change in one measure");
    } else if (m.channels.count("08")) {
      // Position 0 belongs to the header tempo, so with one extended definition the list holds two
      // entries and only one change can be served.
      if (tempoPos + 1 >= tempos.size())
        error(line, "extended tempo change without a definition left");
      else
        t = tempos[++tempoPos];
    }
    tempo = t;
    if (auto it = m.channels.find("02"); it != m.channels.end()) {
      if (!parseNumber(it->second, factor) || factor <= 0) {
        error(line, "measure length is not a positive number: " + it->second);
        factor = 1.0;
      }
    }
    if (tempo <= 0) {
      error(line, "measure without a tempo");
      return;
    }
    // Four beats scaled by the length factor: tempo 150 with factor 0.75 gives 4 * 400 * 0.75 =
    // 1200 ms.
    const double duration = 4 * 60000.0 / tempo * factor;
    int eventChannels = 0;
    for (const auto& [channel, data] : m.channels) {
      if (channel == "02" || channel == "03" || channel == "08") continue;
      if (data.size() % 2) error(line, "odd number of characters in channel " + channel);
      const size_t n = data.size() / 2;
      const bool isLong = channel[0] == '5';
      // Channel 01 is singled out because its second character would otherwise map to lane 1.
      const int lane = channel == "01" ? 0 : laneOfColumn(channel[1]);
      bool hasEvent = false;
      for (size_t i = 0; i < n; ++i) {
        std::string u = data.substr(2 * i, 2);
        if (u == "00") continue;
        // Units divide the measure evenly: in 00010001 over 1600 ms there are four, and those at
        // index 1 and 3 fall 400 and 1200 ms after the measure starts.
        double timing = elapsed + duration * double(i) / double(n);
        if (isLong) {
          if (!std::isalnum(static_cast<unsigned char>(u[0])) ||
              !std::isalnum(static_cast<unsigned char>(u[1])))
            error(line, "bad long-note unit " + u);
          auto& list = result.chart.holds[size_t(lane)];
          // Long-note units carry no start or end mark; they simply alternate. The list outlives
          // the measure, so a hold may close in a later one.
          bool end = !list.empty() && list.back().kind == NoteKind::HoldStart;
          list.push_back({timing, end ? NoteKind::HoldEnd : NoteKind::HoldStart});
        } else if (u == "0A") {
          result.chart.musicStart = timing;
          ++musicStarts;
        } else if (u == "99") {
          result.chart.events.push_back(timing);
          hasEvent = true;
        } else if (u == "01" && lane > 0) {
          result.chart.shorts[size_t(lane)].push_back({timing, NoteKind::Short});
        } else {
          error(line, "unit " + u + " not allowed in channel " + channel);
        }
      }
      if (hasEvent) ++eventChannels;
    }
    if (eventChannels > 1) error(line, "event markers spread over several channels of one measure");
    elapsed += duration;
  }
};

// Filtering here ensures that process sees only channels whose second character maps to a lane,
// apart from the control channels it handles itself.
bool knownChannel(const std::string& c) {
  static const std::set<std::string> known = {"01", "02", "03", "08", "11", "12", "13",
                                              "14", "15", "18", "19", "51", "52", "53",
                                              "54", "55", "56", "58", "59"};
  return known.count(c) > 0;
}

// Relies on each list being in time order, which follows from reading measures in order. An
// unpaired last hold point is reported once and then left out of the pair checks.
void checkLanes(CheckResult& r) {
  static const char* names[9] = {"", "1", "2", "3", "4", "5", "6", "7", "8"};
  auto& c = r.chart;
  for (int lane = 1; lane <= 8; ++lane) {
    const auto& holds = c.holds[size_t(lane)];
    if (holds.size() % 2)
      r.errors.push_back(std::string("unpaired long note on lane ") + names[lane]);
    const auto& shorts = c.shorts[size_t(lane)];
    for (size_t i = 1; i < shorts.size(); ++i)
      if (shorts[i].ms - shorts[i - 1].ms < 1.0)
        r.errors.push_back(std::string("two notes at one time on lane ") + names[lane]);
    for (size_t h = 0; h + 1 < holds.size(); h += 2) {
      if (holds[h + 1].ms <= holds[h].ms)
        r.errors.push_back(std::string("empty long note on lane ") + names[lane]);
      for (const auto& s : shorts)
        if (s.ms >= holds[h].ms - 0.5 && s.ms <= holds[h + 1].ms + 0.5)
          r.errors.push_back(std::string("note inside a long note on lane ") + names[lane]);
    }
  }
  // Gate markers pair up into opening and closing stretches; the gate lane plays only while open.
  const auto& marks = c.holds[8];
  // Four points make one stretch: start and end of the opening marker, then start and end of the
  // closing one. Marks at 0, 2000, 8000 and 10000 open the gate from 2000 to 8000; with no closing
  // marker it stays open to the end.
  std::vector<std::pair<double, double>> open;
  for (size_t p = 0; p + 1 < marks.size(); p += 4) {
    double from = marks[p + 1].ms;
    double to = p + 2 < marks.size() ? marks[p + 2].ms : 1e300;
    open.push_back({from, to});
  }
  auto isOpen = [&](double t) {
    return std::any_of(open.begin(), open.end(),
                       [&](auto& o) { return t >= o.first - 0.5 && t <= o.second + 0.5; });
  };
  if (!c.shorts[8].empty()) r.errors.push_back("short notes on the gate-marker lane");
  for (const auto& s : c.shorts[7])
    if (!isOpen(s.ms))
      r.errors.push_back("gate note at " + std::to_string(s.ms) + " ms outside an open gate");
  for (const auto& h : c.holds[7])
    if (!isOpen(h.ms))
      r.errors.push_back("gate long note at " + std::to_string(h.ms) + " ms outside an open gate");
}

std::string at(double ms) {
  return " at " + std::to_string(long(std::lround(ms))) + " ms";
}

}  // namespace

// Lanes without a fixed thumb, 7 among them, fall through to -1, which callers test as a negative
// value.
int thumbOf(int lane) {
  switch (lane) {
    case 1:
    case 2:
    case 5:
      return 0;
    case 3:
    case 4:
    case 6:
      return 1;
  }
  return -1;
}

// For each note, scans only the neighbours whose span could touch it. Unsorted input would break
// both the window and the choice of which note is blamed.
std::vector<Violation> thumbViolations(const std::vector<PlayNote>& notes) {
  // Touching ends count: a thumb cannot let go of one lane and land on another in one instant.
  constexpr double kTouch = 0.5;
  // A hold ending at 1000 and a press at 1000 overlap, because 1000 <= 1000.5; a press at 1001
  // does not.
  const auto overlaps = [](const PlayNote& a, const PlayNote& b) {
    return a.start <= b.end + kTouch && b.start <= a.end + kTouch;
  };
  std::vector<Violation> out;
  // Notes still down at some later start: everything from the earliest note that can reach it.
  size_t reachFrom = 0;
  // The longest note bounds how far back to look: one that starts earlier than this length plus
  // the margin has ended before the current press. Starts only grow, so reachFrom never has to
  // move back.
  double longest = 0;
  for (const auto& n : notes) longest = std::max(longest, n.end - n.start);
  for (size_t i = 0; i < notes.size(); ++i) {
    const PlayNote& n = notes[i];
    while (notes[reachFrom].start < n.start - longest - 2 * kTouch) ++reachFrom;
    const int thumb = thumbOf(n.lane);
    std::array<bool, 2> busy{};  // thumbs down at this press, other than for this note
    for (size_t k = reachFrom; k < notes.size() && notes[k].start <= n.end + kTouch; ++k) {
      if (k == i) continue;
      const PlayNote& o = notes[k];
      const int other = thumbOf(o.lane);
      // Other gate notes are skipped, as they have no thumb of their own to occupy.
      if (other < 0 || !overlaps(n, o)) continue;
      // Each pair once, blamed on the later press.
      if (thumb >= 0 && other == thumb && k < i)
        out.push_back({i, "two presses for one thumb (lanes " + std::to_string(o.lane) + " and " +
                              std::to_string(n.lane) + ")" + at(n.start)});
      // A held gate note needs one thumb for all its length, a gate tap one for its moment.
      if (thumb < 0) busy[size_t(other)] = true;
    }
    // The two thumbs need not be busy at the same instant: a gate hold fails if each is wanted at
    // some point during it, since neither could then hold the gate throughout.
    if (thumb < 0 && busy[0] && busy[1])
      out.push_back({i, std::string(n.end > n.start + kTouch ? "a held gate note" : "a gate note") +
                            " while both thumbs are busy" + at(n.start)});
  }
  return out;
}

// Starts are rounded to whole milliseconds, so several clashes in one chord count once. Indexing
// by note works because thumb clashes never carry kWholeChart.
size_t thumbClashMoments(const std::vector<PlayNote>& notes) {
  std::set<long> moments;
  for (const auto& v : thumbViolations(notes)) moments.insert(std::lround(notes[v.note].start));
  return moments.size();
}

// Rhythm is judged on distinct moments, while density and crossing count every note, so a chord
// adds to density without adding a gap.
Difficulty difficultyOf(const std::vector<PlayNote>& notes) {
  Difficulty d;
  std::vector<double> presses;
  std::vector<int> lanes;
  for (const auto& n : notes) {
    if (!presses.empty() && n.start - presses.back() < 1.0) continue;  // a chord reads as one
    presses.push_back(n.start);
    lanes.push_back(n.lane);
  }
  // A single moment has no time span to divide by, so all values stay 0.
  if (presses.size() < 2) return d;
  d.density = double(notes.size()) / ((presses.back() - presses.front()) / 1000.0);
  int changes = 0, moves = 0;
  for (size_t i = 1; i + 1 < presses.size(); ++i) {
    const double before = presses[i] - presses[i - 1], after = presses[i + 1] - presses[i];
    // A change must exceed a tenth of the shorter gap: 400 then 450 ms counts (50 > 40), 400 then
    // 430 does not.
    changes += std::fabs(after - before) > 0.1 * std::min(after, before);
  }
  std::array<int, 2> last{0, 0};
  for (const auto& n : notes) {
    const int t = thumbOf(n.lane);
    if (t < 0) {
      ++moves;  // the gate pulls a thumb to the middle
      continue;
    }
    // Lane 0 means the thumb has not played yet, so its first press is no move. A gate press
    // counts as a move but leaves this memory alone.
    moves += last[size_t(t)] != 0 && last[size_t(t)] != n.lane;
    last[size_t(t)] = n.lane;
  }
  d.rhythm = double(changes) / double(presses.size() - 2);
  d.crossing = double(moves) / double(notes.size());
  // Density 4 with rhythm 0.25 and crossing 0.5 scores 4 * 1.75 = 7.
  d.score = d.density * (1 + d.rhythm + d.crossing);
  return d;
}

// Note-specific results come before the whole-chart ones. The charter's repair acts on the first
// entry each round, so it clears single notes before it evens out lanes.
std::vector<Violation> playabilityViolations(const std::vector<PlayNote>& notes, int level) {
  constexpr double kSame = 1.0;  // ms within which two presses count as one moment
  std::vector<Violation> out;
  for (auto& v : thumbViolations(notes)) out.push_back(std::move(v));
  std::array<int, 8> perLane{};
  std::array<size_t, 8> lastOnLane;
  // kWholeChart doubles as the mark for a lane with no earlier note.
  lastOnLane.fill(kWholeChart);
  for (size_t i = 0; i < notes.size(); ++i) {
    const int lane = std::clamp(notes[i].lane, 0, 7);
    ++perLane[size_t(lane)];
    size_t prev = lastOnLane[size_t(lane)];
    // The gap runs from the end of the earlier note, so a hold counts from its release. Half a
    // millisecond of slack passes gaps of 249.5 ms and up; from level 8 the rule is off.
    if (level < 8 && prev != kWholeChart && notes[i].start - notes[prev].end < 250.0 - kSame / 2)
      out.push_back(
          {i, "lane " + std::to_string(lane) + " repeated within 250 ms" + at(notes[i].start)});
    lastOnLane[size_t(lane)] = i;
  }
  // Runs on one lane: moments of one note each, all on the same lane.
  int run = 0, runLane = 0;
  for (size_t i = 0; i < notes.size();) {
    // Groups the notes within 1 ms of the first into one moment. The first always joins its own
    // group, so the outer loop advances.
    size_t j = i;
    while (j < notes.size() && notes[j].start - notes[i].start < kSame) ++j;
    if (j - i == 1 && notes[i].lane == runLane) {
      // Testing for exactly 9 reports a long run once, at its ninth note.
      if (++run == 9)
        out.push_back({i, "more than 8 notes in a row on lane " + std::to_string(runLane) +
                              at(notes[i].start)});
    } else {
      // A chord ends the run and cannot start one, so both values go back to 0.
      run = j - i == 1 ? 1 : 0;
      runLane = j - i == 1 ? notes[i].lane : 0;
    }
    i = j;
  }
  // Ten stream notes split 7 to 3 fail, since 7 > 6. The charter's repair looks for the word
  // "stream" in this message to choose which lanes to rebalance, so the wording matters.
  const int streams = perLane[5] + perLane[6];
  if (streams >= 10 && std::max(perLane[5], perLane[6]) > 0.6 * streams)
    out.push_back({kWholeChart, "stream lanes unbalanced: " + std::to_string(perLane[5]) +
                                    " left, " + std::to_string(perLane[6]) + " right"});
  // With 40 main-lane notes, a lane holding 3 is reported and one holding 4 is not. Below 20 notes
  // the shares are not judged.
  const int main = perLane[1] + perLane[2] + perLane[3] + perLane[4];
  for (int lane = 1; lane <= 4 && main >= 20; ++lane)
    if (perLane[size_t(lane)] < 0.1 * main)
      out.push_back({kWholeChart, "main lane " + std::to_string(lane) + " carries " +
                                      std::to_string(perLane[size_t(lane)]) + " of " +
                                      std::to_string(main) + " notes (under 10 %)"});
  return out;
}

// Lanes are appended one after another, so the sort is what gives the rules their required order;
// ties go by lane. Gate markers on lane 8 and a hold without an end are left out.
std::vector<PlayNote> playNotes(const ParsedChart& chart) {
  std::vector<PlayNote> notes;
  for (int lane = 1; lane <= 7; ++lane) {
    for (const auto& n : chart.shorts[size_t(lane)]) notes.push_back({lane, n.ms, n.ms});
    const auto& holds = chart.holds[size_t(lane)];
    for (size_t h = 0; h + 1 < holds.size(); h += 2)
      notes.push_back({lane, holds[h].ms, holds[h + 1].ms});
  }
  std::stable_sort(notes.begin(), notes.end(), [](const PlayNote& a, const PlayNote& b) {
    return a.start != b.start ? a.start < b.start : a.lane < b.lane;
  });
  return notes;
}

// A chart without a level line has level 0 and so gets the stricter rules that apply below level
// 8.
std::vector<std::string> checkPlayable(const ParsedChart& chart) {
  std::vector<std::string> out;
  for (auto& v : playabilityViolations(playNotes(chart), chart.level)) out.push_back(v.what);
  return out;
}

CheckResult checkChart(std::string_view text) {
  Reader rd;
  bool stageFile = false, mainData = false, headerTempo = false;
  Measure pending;
  int lineNo = 0, pendingLine = 0;
  size_t pos = 0;
  // The bound includes the text's end, so a last line without a newline is still read; setting pos
  // past the end then stops the loop.
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line(
        text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    ++lineNo;
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    if (line.rfind("#BPM", 0) == 0) {
      double v = 0;
      // Position decides the meaning: before #STAGEFILE the value follows "#BPM ", after it a
      // two-character index comes first, as in "#BPM01 ". The index itself is not read, only the
      // order.
      if (stageFile) {
        if (line.size() < 8 || !parseNumber(std::string_view(line).substr(7), v) || v <= 0)
          rd.error(lineNo, "bad extended tempo definition");
        else
          rd.tempos.push_back(v);
      } else {
        if (headerTempo) rd.error(lineNo, "second header tempo");
        if (line.size() < 6 || !parseNumber(std::string_view(line).substr(5), v) || v <= 0) {
          rd.error(lineNo, "bad header tempo");
        } else {
          // Inserted at the front to keep the header tempo at index 0, where process expects it.
          rd.tempos.insert(rd.tempos.begin(), v);
          rd.result.chart.bpm = v;
          rd.tempo = v;
          headerTempo = true;
        }
      }
      continue;
    }
    if (line.rfind("#PLAYLEVEL ", 0) == 0 && !mainData) {
      rd.result.chart.level = std::atoi(line.c_str() + 11);
      continue;
    }
    // The marker text starts after 24 characters of rule and must end the line; taking 16
    // characters for a 15-character text makes anything trailing fail.
    if (line.size() >= 24 && line.substr(24, 16) == "MAIN DATA FIELD") {
      mainData = true;
      continue;
    }
    if (line.substr(0, 10) == "#STAGEFILE") {
      stageFile = true;
      continue;
    }
    if (!mainData || line.empty() || line[0] != '#') continue;
    bool shape = line.size() >= 7 && line[6] == ':' &&
                 std::isdigit(static_cast<unsigned char>(line[1])) &&
                 std::isdigit(static_cast<unsigned char>(line[2])) &&
                 std::isdigit(static_cast<unsigned char>(line[3]));
    if (!shape) {
      rd.error(lineNo, "not a data line after the main-data marker");
      continue;
    }
    int measure = std::atoi(line.substr(1, 3).c_str());
    std::string channel = line.substr(4, 2);
    std::string data = line.substr(7);
    if (!knownChannel(channel)) {
      rd.error(lineNo, "channel " + channel + " is outside the accepted set");
      continue;
    }
    if (measure < pending.number) {
      rd.error(lineNo, "data lines out of measure order");
      continue;
    }
    if (measure > pending.number) {
      // A higher number closes the pending measure. Measures with no lines still take time, four
      // beats each at the current tempo, so a jump from 2 to 5 adds two of them.
      rd.process(pending, pendingLine);
      for (int skipped = pending.number + 1; skipped < measure; ++skipped)
        rd.elapsed += 4 * 60000.0 / (rd.tempo > 0 ? rd.tempo : 1);
      pending = Measure{measure, {}};
    }
    if (pending.channels.count(channel))
      rd.error(lineNo, "channel " + channel + " twice in one measure");
    pending.channels[channel] = data;
    pendingLine = lineNo;
  }
  // No later line closes the last measure, so it is processed here, before checkLanes needs the
  // full lists.
  rd.process(pending, pendingLine);
  if (!headerTempo) rd.error(0, "no header tempo before #STAGEFILE");
  if (!mainData) rd.error(0, "no main-data marker");
  if (rd.musicStarts > 1) rd.error(0, "more than one music start");
  checkLanes(rd.result);
  // A member of a local object is not moved implicitly on return; without std::move the whole
  // result would be copied.
  return std::move(rd.result);
}

}  // namespace musicgen
