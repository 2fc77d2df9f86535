/*
 * Turns chart text into lane lists of notes timed in milliseconds. `readText` checks the lane
 * list, then a `Reader` takes the text line by line, gathering one measure's channels until a
 * later measure begins. Only then is the measure given its tempo and length and its data spread
 * over that span, since a tempo or length line may follow the notes it governs. Elapsed time and
 * tempo carry over, so measures must be handled in rising order, gaps included. The first error
 * stops the reading.
 */
#include "play/bms_chart.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

#include "base/number_text.h"

namespace loom::bmsReader {
namespace {

// Nothing the game ships comes near a day; past that a chart is broken, not long.
constexpr double kMaxChartTime = 24.0 * 60 * 60 * 1000;
constexpr int kNoLane = 0;

std::string_view trimmed(std::string_view s) {
  constexpr std::string_view space = " \t\r\n\f\v";
  const auto first = s.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(space) - first + 1);
}

std::string withoutCR(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c != '\r') out += c;
  }
  return out;
}

// 1-based, inclusive character range, clamped to the line like a plain substring.
std::string_view chars(std::string_view line, size_t from, size_t to) {
  if (from > line.size()) return {};
  return line.substr(from - 1, to - from + 1);
}

std::optional<double> decimalNumber(std::string_view s) {
  s = trimmed(s);
  if (s.empty()) return std::nullopt;
  if (s.front() == '+') s.remove_prefix(1);
  const auto value = base::parseDecimal(s);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

std::optional<double> hexNumber(std::string_view s) {
  s = trimmed(s);
  if (s.empty()) return std::nullopt;
  // A double cannot wrap on long data, and one that grows to infinity is refused below. "78" gives
  // 7 * 16 + 8 = 120.
  double value = 0;
  for (char c : s) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return std::nullopt;
    }
    value = value * 16 + digit;
  }
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int> measureNumber(std::string_view s) {
  if (s.size() != 3) return std::nullopt;
  int value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

enum class ChannelKind { Unknown, Background, Length, Tempo, ExtendedTempo, Short, Long };

struct Channel {
  ChannelKind kind = ChannelKind::Unknown;
  int lane = kNoLane;
};

// Only columns 0 to 5 go through the lane permutation; columns 6 and 7 become lanes 7 and 8. With
// mirrored lanes, channel "12" is column 1 and so lane 3. Gate markers are taken only from long
// channels, so "16" is unknown and ignored.
Channel classify(std::string_view channel, const LaneIndex& laneIndex) {
  if (channel == "01") return {ChannelKind::Background, kNoLane};
  if (channel == "02") return {ChannelKind::Length, kNoLane};
  if (channel == "03") return {ChannelKind::Tempo, kNoLane};
  if (channel == "08") return {ChannelKind::ExtendedTempo, kNoLane};
  if (channel.size() != 2) return {};
  const int column = columnOf(channel[1]);
  if (column < 0) return {};
  const int lane = column < 6 ? laneIndex[column] : column + 1;
  if (channel[0] == '1' && lane != GATE_MARKER_LANE) return {ChannelKind::Short, lane};
  if (channel[0] == '5') return {ChannelKind::Long, lane};
  return {};
}

// The views point into the chart text, which must stay alive while the measure is in use.
struct Measure {
  int number = 0;
  std::vector<std::pair<std::string_view, std::string_view>> channels;  // channel, data

  const std::string_view* find(std::string_view channel) const {
    for (const auto& [name, data] : channels) {
      if (name == channel) return &data;
    }
    return nullptr;
  }
  // A second line for the same channel in a measure replaces the first, so each lane list is
  // filled from one data string per measure and stays in time order without sorting.
  void store(std::string_view channel, std::string_view data) {
    for (auto& [name, stored] : channels) {
      if (name == channel) {
        stored = data;
        return;
      }
    }
    channels.emplace_back(channel, data);
  }
};

// Meant for one pass: `read` once, then `take`, which moves the chart out. It keeps a reference to
// the lane list, which must outlive it.
class Reader {
 public:
  Reader(const LaneIndex& laneIndex, double sync) : laneIndex_(laneIndex), sync_(sync) {}

  // Returns the reason the chart cannot be played, or an empty string.
  std::string read(std::string_view text) {
    size_t pos = 0;
    while (pos <= text.size() && error_.empty()) {
      size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      // What follows a final newline is not a line of its own.
      if (end > pos || end < text.size()) readLine(text.substr(pos, end - pos));
      pos = end + 1;
    }
    // The last measure has no later line to set it off, so it is processed here.
    if (error_.empty()) processMeasure(pending_);
    if (error_.empty() && !(headerTempo_ && *headerTempo_ > 0)) error_ = "no header tempo";
    if (error_.empty()) {
      chart_.bpm = *headerTempo_;
      // Events may come from several channels of one measure, added channel by channel, so they
      // need sorting.
      std::stable_sort(chart_.event.begin(), chart_.event.end(),
                       [](const Note& a, const Note& b) { return a.timing < b.timing; });
    }
    return error_;
  }

  Chart take() { return std::move(chart_); }

 private:
  void readLine(std::string_view line) {
    if (line.starts_with("#BPM")) {
      // Before #STAGEFILE a tempo line sets the header tempo, as in "#BPM 120" with its value from
      // character 6. After it, the line only adds to the list, as in "#BPM01 150" with its value
      // from character 8.
      if (stageFile_) {
        if (auto v = decimalNumber(chars(line, 8, line.size()))) tempoList_.push_back(*v);
      } else if (auto v = decimalNumber(chars(line, 6, line.size()))) {
        tempoList_.push_back(*v);
        headerTempo_ = *v;
        currentTempo_ = *v;
      }
    }
    if (withoutCR(chars(line, 25, 40)) == "MAIN DATA FIELD") mainData_ = true;
    if (withoutCR(chars(line, 1, 10)) == "#STAGEFILE") stageFile_ = true;
    if (mainData_ && line.starts_with("#")) readDataLine(line);
  }

  // In "#00211:0001" characters 2 to 4 are the measure, 5 and 6 the channel, and 8 onwards the
  // data.
  void readDataLine(std::string_view line) {
    const auto measure = measureNumber(chars(line, 2, 4));
    const std::string_view channel = chars(line, 5, 6);
    if (!measure || channel.size() != 2) return;  // a header command, not data
    if (*measure < pending_.number) return;       // out of order: skipped
    if (pending_.number < *measure) {
      processMeasure(pending_);
      // Measures with no lines still take time: going from 1 to 4 adds 2 and 3 as full measures at
      // the current tempo.
      for (int skipped = pending_.number + 1; skipped < *measure && error_.empty(); ++skipped) {
        processEmptyMeasure(skipped);
      }
      pending_ = Measure{*measure, {}};
    }
    pending_.store(channel, chars(line, 8, line.size()));
  }

  bool fail(int measure, const char* what) {
    error_ = "measure " + std::to_string(measure) + " " + what;
    return false;
  }

  bool advance(int measure, double duration) {
    if (!std::isfinite(duration) || elapsed_ + duration > kMaxChartTime) {
      return fail(measure, "is too long");
    }
    elapsed_ += duration;
    return true;
  }

  void processEmptyMeasure(int number) {
    if (!(currentTempo_ > 0)) {
      fail(number, "has no usable tempo");
      return;
    }
    advance(number, 4 * 60000 / currentTempo_);
  }

  // The tempo found here holds from the measure's start and stays for later measures, while the
  // length factor applies to this one alone. At tempo 120 a factor of 0.75 gives 1500 ms.
  void processMeasure(const Measure& m) {
    if (!error_.empty()) return;
    double tempo = currentTempo_;
    if (const auto* data = m.find("03")) {
      const auto v = hexNumber(*data);
      if (!v) {
        fail(m.number, "has a bad tempo change");
        return;
      }
      tempo = *v;
    } else if (m.find("08")) {
      // The channel's data is not read: each such measure takes the next tempo in the list. The
      // position starts at 1 and rises first, so the first use takes `tempoList_[1]`, the second
      // entry.
      ++tempoPosition_;
      if (tempoPosition_ > tempoList_.size()) {
        fail(m.number, "has no extended tempo definition left");
        return;
      }
      tempo = tempoList_[tempoPosition_ - 1];
    }
    currentTempo_ = tempo;
    if (!(tempo > 0)) {
      fail(m.number, "has no usable tempo");
      return;
    }
    double factor = 1;
    if (const auto* data = m.find("02")) {
      const auto v = decimalNumber(*data);
      if (!v || *v <= 0) {
        fail(m.number, "has a bad measure length");
        return;
      }
      factor = *v;
    }
    const double duration = 4 * 60000 / tempo * factor;
    if (!(duration > 0)) {
      fail(m.number, "has a bad measure length");
      return;
    }
    // Checked before any note is placed, so that no timing comes from an unbounded duration.
    // `advance` runs last because `expand` reads `elapsed_` as this measure's start.
    if (!std::isfinite(duration) || elapsed_ + duration > kMaxChartTime) {
      fail(m.number, "is too long");
      return;
    }
    for (const auto& [name, data] : m.channels) expand(classify(name, laneIndex_), data, duration);
    advance(m.number, duration);
  }

  void expand(Channel channel, std::string_view rawData, double duration) {
    if (channel.kind != ChannelKind::Background && channel.kind != ChannelKind::Short &&
        channel.kind != ChannelKind::Long) {
      return;
    }
    const std::string data = withoutCR(rawData);
    const double n = data.size() / 2.0;  // an odd last character still widens the spacing
    const size_t units = data.size() / 2;
    // In a 2000 ms measure, "00010001" puts notes 500 and 1500 ms in; the five characters "01010"
    // give n = 2.5 and put the second note at 800 ms.
    for (size_t i = 1; i <= units; ++i) {
      const std::string_view unit = std::string_view(data).substr(2 * (i - 1), 2);
      const double timing = elapsed_ + duration * static_cast<double>(i - 1) / n;
      if (channel.kind == ChannelKind::Long) {
        // On a long channel any pair but "00" is an end point, even "0A" or "99".
        if (unit != "00") addHoldPoint(channel.lane, timing);
      } else if (unit == "0A") {
        chart_.trackPlayTiming = timing - sync_;
      } else if (unit == "99") {
        chart_.event.push_back({timing, NoteType::SHORT, std::nullopt});
      } else if (unit == "01" && channel.kind == ChannelKind::Short) {
        chart_.lane(channel.lane).note.push_back({timing, NoteType::SHORT, std::nullopt});
      }
    }
  }

  // Points pair up by looking at the lane's last one, so a hold can start in one measure and end
  // in a later one. A start with no partner stays open at the end of the list.
  void addHoldPoint(int lane, double timing) {
    auto& hold = chart_.lane(lane).hold;
    if (!hold.empty() && hold.back().noteType == NoteType::HOLD_START) {
      hold.push_back({timing, NoteType::HOLD_END, std::nullopt});
    } else if (lane == GATE_MARKER_LANE) {
      hold.push_back({timing, NoteType::HOLD_START, false});
    } else {
      hold.push_back({timing, NoteType::HOLD_START, std::nullopt});
    }
  }

  const LaneIndex& laneIndex_;
  const double sync_;
  Chart chart_;
  std::vector<double> tempoList_;
  size_t tempoPosition_ = 1;
  double currentTempo_ = 0;
  std::optional<double> headerTempo_;
  double elapsed_ = 0;
  bool stageFile_ = false;
  bool mainData_ = false;
  Measure pending_;
  std::string error_;
};

}  // namespace

int columnOf(char c) {
  switch (c) {
    case '1':
      return 0;
    case '2':
      return 1;
    case '8':
      return 2;
    case '9':
      return 3;
    case '3':
      return 4;
    case '5':
      return 5;
    case '4':
      return 6;
    case '6':
      return 7;
    default:
      return -1;
  }
}

std::string_view noteTypeName(NoteType type) {
  switch (type) {
    case NoteType::SHORT:
      return "SHORT";
    case NoteType::HOLD_START:
      return "HOLD_START";
    case NoteType::HOLD_END:
      return "HOLD_END";
  }
  return "SHORT";
}

// Sorting a copy exposes duplicates and values outside 1 to 6. `Reader` relies on this, as each
// lane must lie within the chart's array.
bool isValidLaneIndex(const LaneIndex& laneIndex) {
  LaneIndex sorted = laneIndex;
  std::sort(sorted.begin(), sorted.end());
  return sorted == IDENTITY_LANES;
}

LaneIndex makeLaneIndex(bool mirror, bool random, const RandomInt& randomInt) {
  LaneIndex lanes = mirror ? MIRROR_LANES : IDENTITY_LANES;
  if (random && randomInt) {
    for (int i = static_cast<int>(lanes.size()); i >= 2; --i) {
      // The clamp keeps the swap inside the array whatever the generator returns. From the
      // identity, i = 6 with j = 2 gives {1, 6, 3, 4, 5, 2}.
      const int j = std::clamp(randomInt(1, i), 1, i);
      std::swap(lanes[i - 1], lanes[j - 1]);
    }
  }
  return lanes;
}

std::optional<Chart> readText(std::string_view text, const LaneIndex& laneIndex, double syncMs,
                              std::string& error) {
  error.clear();
  if (!isValidLaneIndex(laneIndex)) {
    error = "the lane list is not a permutation of 1 to 6";
    return std::nullopt;
  }
  // A sync that is not finite counts as 0, so it cannot spoil the music start.
  Reader reader(laneIndex, std::isfinite(syncMs) ? syncMs : 0);
  if (error = reader.read(text); !error.empty()) return std::nullopt;
  return reader.take();
}

}  // namespace loom::bmsReader
