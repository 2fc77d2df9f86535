// A replay: everything the rules saw during one play, so that the play core given the same chart
// computes the very same play again. The rules depend on every frame's clock (misses, long-note
// heads and ticks are checked per frame), so the frames are part of the record, not only the
// presses. Times are play-clock microseconds: the play scene rounds its clock to them, so what
// is stored is exactly what was judged.
//
// Byte format (all integers little-endian; "varint" is LEB128, "svarint" a zigzag varint):
//   "TLRP"                      magic
//   u8   format version         1
//   varint game version         the client version of the build that played
//   32 B chart hash             SHA-256 of the chart file's bytes
//   u8   judge mode 1..4, u8 gauge mode 1..5
//   u8   flags                  1 story (gauge runs), 2 precise input, 4 autoplay at the start
//   3 B  lane permutation       six play lanes 1..6, two per byte (high nibble first)
//   svarint sync offset, µs     the "sync" setting the chart was read with
//   8 B  long-note tick, ms     IEEE double
//   varint music duration, µs   the play ends on the first frame at or past duration + 1 s
//   u8   end                    how the play ended (ReplayEnd)
//   varint ×4 grade counts, varint score, varint longest combo, varint rate (1/100 %),
//   varint gauge (1/100 %)      the outcome as the play reported it
//   varint event count, then the events. Each starts with one byte:
//   1ddddddd   frame: the step since the previous frame is the previous step plus d
//              (d = -64..63 µs, stored + 64); at a steady frame rate almost every frame is one
//              byte
//   00000000   frame with its step change as a following svarint
//   01PTLLLx   press (P=1) or release (P=0) of lane LLL 1..7, by touch (T=1) or key; x=1 when a
//              press carries its own device time, a following svarint: µs after the last frame
//   001000vv   end of the play by key (vv = 0 force clear, 1 force fail)
//   0010010v   autoplay switched off (v=0) or on (v=1) during the play
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "play/bms_chart.h"
#include "play/play_core.h"

namespace loom::replay {

inline constexpr uint8_t kFormatVersion = 1;
// Far beyond any real play (an hour of frames and presses); a bigger file is refused unread.
inline constexpr size_t kMaxReplayBytes = 2u << 20;

enum class EventKind : uint8_t { Frame, Press, Release, ForceClear, ForceFail, AutoPlay };

struct Event {
  EventKind kind = EventKind::Frame;
  int64_t us = 0;      // Frame: the frame's clock; Press with a device time: that time
  int lane = 0;        // Press, Release
  bool touch = false;  // Press, Release: by a touch, else by a key
  bool timed = false;  // Press: carries its own device time
  bool on = false;     // AutoPlay
};

enum class ReplayEnd : uint8_t { MusicOver = 0, GaugeEmpty = 1, ForceClear = 2, ForceFail = 3 };

struct Outcome {
  PerGrade<int> judge{};
  int score = 0;
  int maxCombo = 0;
  int rate = 0;        // hundredths of a percent
  int gaugeUnits = 0;  // hundredths of a percent
  ReplayEnd end = ReplayEnd::MusicOver;
  bool cleared() const { return end == ReplayEnd::MusicOver || end == ReplayEnd::ForceClear; }
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

struct Replay {
  int gameVersion = 0;
  std::array<uint8_t, 32> chartHash{};
  int judgeMode = EASY;
  int gaugeMode = 1;
  bool isStory = false;
  bool preciseInput = false;
  bool autoPlayAtStart = false;
  bmsReader::LaneIndex lanes = bmsReader::IDENTITY_LANES;
  int64_t syncUs = 0;
  double longNoteTick = 125;
  int64_t musicDurationUs = 0;
  Outcome outcome;
  std::vector<Event> events;

  // Whether autoplay judged any of it: such a play is watched, never kept or ranked.
  bool usedAutoPlay() const;
};

// Play-clock milliseconds rounded to whole microseconds, and back; the play scene judges with
// quantized times so a replay holds them exactly.
int64_t toUs(double ms);
double toMs(int64_t us);
inline double quantizeMs(double ms) {
  return toMs(toUs(ms));
}

std::array<uint8_t, 32> chartHash(std::string_view chartBytes);
std::string hashHex(const std::array<uint8_t, 32>& hash);

std::string encode(const Replay& replay);
// The encoded bytes as text for JSON (tables, requests): base64, and back (none when damaged).
std::string toText(std::string_view bytes);
std::optional<std::string> fromText(std::string_view text);
// The replay held by `bytes`, or none with the reason in `error` (not a replay, another format
// version, damaged or cut short, times out of order, a lane or mode out of range).
std::optional<Replay> decode(std::string_view bytes, std::string& error);

// Collects a replay while the play scene plays: every call mirrors one call into the rules.
class Recorder {
 public:
  void start(Replay header);
  void frame(double clock);
  void press(int lane, bool touch, std::optional<double> at);
  void release(int lane, bool touch);
  void autoPlay(bool on);
  void forceEnd(bool cleared);
  // The finished replay with the outcome filled in from `core`; `end` says how the play ended.
  Replay finish(const PlayCore& core, ReplayEnd end);
  bool active() const { return active_; }

 private:
  Replay replay_;
  bool active_ = false;
  int64_t lastFrameUs_ = 0;
};

// The outcome the rules hold now.
Outcome outcomeOf(const PlayCore& core, ReplayEnd end);

}  // namespace loom::replay
