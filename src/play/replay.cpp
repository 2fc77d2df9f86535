/*
 * Turns one play into a compact byte string and back, and collects the events while the play runs.
 * Recorder appends events between start() and finish(), encode() packs the header, outcome and
 * events, and decode() rebuilds them, refusing damaged input with a reason. Frame times are stored
 * as changes in step, so encode() and decode() must update their last frame and last step in
 * exactly the same way. A change to the layout on one side needs the same change on the other.
 */
#include "play/replay.h"

#include <cmath>
#include <cstring>

#include "crypto/crypto.h"

namespace loom::replay {
namespace {

constexpr char kMagic[4] = {'T', 'L', 'R', 'P'};
constexpr uint8_t kFlagStory = 1, kFlagPrecise = 2, kFlagAutoPlay = 4;

// Seven bits per byte, lowest first, with the high bit set while more follow: 300 becomes AC 02.
// Zero still takes one byte.
void putVarint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7f) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}

// Zigzag keeps small negative values short: 0, -1, 1, -2 map to 0, 1, 2, 3. The right shift by 63
// gives all ones for a negative value, which flips the doubled bits.
void putSvarint(std::string& out, int64_t v) {
  putVarint(out, (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63));
}

// A bounds-checked cursor. A failure sticks in ok_, so a caller can read a run of fields and test
// ok() once at the end, before trusting any of them.
class Reader {
 public:
  explicit Reader(std::string_view b) : b_(b) {}
  bool ok() const { return ok_; }
  bool atEnd() const { return at_ == b_.size(); }
  uint8_t byte() {
    if (at_ >= b_.size()) return fail(), 0;
    return static_cast<uint8_t>(b_[at_++]);
  }
  uint64_t varint() {
    uint64_t v = 0;
    // A 64-bit value needs at most ten bytes (shifts 0 to 63). If the tenth still asks for more,
    // the read fails instead of shifting out of range.
    for (int shift = 0; shift < 64; shift += 7) {
      const uint8_t c = byte();
      if (!ok_) return 0;
      v |= static_cast<uint64_t>(c & 0x7f) << shift;
      if (!(c & 0x80)) return v;
    }
    return fail(), 0;
  }
  int64_t svarint() {
    const uint64_t z = varint();
    // Undoes putSvarint(): z = 3 gives 1 ^ -1 = -2.
    return static_cast<int64_t>(z >> 1) ^ -static_cast<int64_t>(z & 1);
  }
  void bytes(void* into, size_t n) {
    // at_ never exceeds the size, so the subtraction can't wrap, whereas at_ + n could. On failure
    // the target is left untouched.
    if (b_.size() - at_ < n) return fail();
    std::memcpy(into, b_.data() + at_, n);
    at_ += n;
  }

 private:
  void fail() { ok_ = false; }
  std::string_view b_;
  size_t at_ = 0;
  bool ok_ = true;
};

// Frame and press times far outside any play (a day) are damage, not a long play.
constexpr int64_t kMaxUs = 24LL * 3600 * 1000 * 1000;

}  // namespace

// Switching autoplay off doesn't count; it matters only if autoplay was on at the start or
// switched on later.
bool Replay::usedAutoPlay() const {
  if (autoPlayAtStart) return true;
  for (const Event& e : events)
    if (e.kind == EventKind::AutoPlay && e.on) return true;
  return false;
}

// Rounds to nearest, halves away from zero: 16.6667 ms becomes 16667 µs.
int64_t toUs(double ms) {
  return std::llround(ms * 1000.0);
}

double toMs(int64_t us) {
  return static_cast<double>(us) / 1000.0;
}

std::array<uint8_t, 32> chartHash(std::string_view chartBytes) {
  return crypto::sha256(chartBytes);
}

std::string hashHex(const std::array<uint8_t, 32>& hash) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (uint8_t b : hash) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

std::string toText(std::string_view bytes) {
  return crypto::base64Encode(bytes);
}

std::optional<std::string> fromText(std::string_view text) {
  // Base64 turns 3 bytes into 4 characters, so the decoded size is bounded here before any
  // decoding work. Padding is counted as data.
  if (text.size() % 4 != 0 || text.size() / 4 * 3 > kMaxReplayBytes) return std::nullopt;
  return crypto::base64Decode(text);
}

std::string encode(const Replay& r) {
  std::string out(kMagic, sizeof kMagic);
  out += static_cast<char>(kFormatVersion);
  // A negative number cast to unsigned would become a huge ten-byte varint, so it is stored as 0.
  putVarint(out, static_cast<uint64_t>(std::max(0, r.gameVersion)));
  out.append(reinterpret_cast<const char*>(r.chartHash.data()), r.chartHash.size());
  out += static_cast<char>(r.judgeMode);
  out += static_cast<char>(r.gaugeMode);
  out += static_cast<char>((r.isStory ? kFlagStory : 0) | (r.preciseInput ? kFlagPrecise : 0) |
                           (r.autoPlayAtStart ? kFlagAutoPlay : 0));
  // The identity order 1 to 6 packs as 12 34 56 in hex.
  for (int i = 0; i < 6; i += 2) out += static_cast<char>((r.lanes[i] << 4) | r.lanes[i + 1]);
  putSvarint(out, r.syncUs);
  char tick[8];
  // The double's bits are copied unchanged, so the re-run gets exactly the same tick, with no
  // rounding through text.
  std::memcpy(tick, &r.longNoteTick, 8);
  out.append(tick, 8);
  putVarint(out, static_cast<uint64_t>(std::max<int64_t>(0, r.musicDurationUs)));
  const Outcome& o = r.outcome;
  out += static_cast<char>(o.end);
  for (int g = BLUE; g <= RED; ++g) putVarint(out, static_cast<uint64_t>(o.judge[g]));
  putVarint(out, static_cast<uint64_t>(o.score));
  putVarint(out, static_cast<uint64_t>(o.maxCombo));
  putVarint(out, static_cast<uint64_t>(o.rate));
  putVarint(out, static_cast<uint64_t>(o.gaugeUnits));
  putVarint(out, r.events.size());

  // Frames at 0, 16667, 33333 and 50000 µs have steps 0, 16667, 16666, 16667 and so changes 0,
  // 16667, -1, 1. They encode as C0, then 00 B6 84 02, then BF, then C1.
  int64_t lastFrame = 0, lastStep = 0;
  for (const Event& e : r.events) {
    switch (e.kind) {
      case EventKind::Frame: {
        const int64_t step = e.us - lastFrame;
        const int64_t d = step - lastStep;
        // These 128 values fill the low seven bits. The high bit is always set here, so even d =
        // -64 gives 80 and can't be mistaken for the 00 escape.
        if (d >= -64 && d <= 63) {
          out += static_cast<char>(0x80 | (d + 64));
        } else {
          out += '\0';
          putSvarint(out, d);
        }
        lastFrame = e.us;
        lastStep = step;
        break;
      }
      case EventKind::Press:
      case EventKind::Release: {
        const bool press = e.kind == EventKind::Press;
        // decode() refuses a release that carries a time, so the time bit is written for presses
        // only. A timed touch press on lane 3 is 0x77.
        const bool timed = press && e.timed;
        out += static_cast<char>(0x40 | (press ? 0x20 : 0) | (e.touch ? 0x10 : 0) |
                                 ((e.lane & 7) << 1) | (timed ? 1 : 0));
        // Relative to the latest frame event, so the order of events matters. An untimed press
        // writes no time and decodes with us = 0.
        if (timed) putSvarint(out, e.us - lastFrame);
        break;
      }
      case EventKind::ForceClear:
      case EventKind::ForceFail:
        out += static_cast<char>(0x20 | (e.kind == EventKind::ForceFail ? 1 : 0));
        break;
      case EventKind::AutoPlay:
        out += static_cast<char>(0x24 | (e.on ? 1 : 0));
        break;
    }
  }
  return out;
}

// Checks run from cheap to costly: size, magic and version, then the header as a whole, then each
// event. On refusal the partly filled replay is dropped.
std::optional<Replay> decode(std::string_view bytes, std::string& error) {
  auto refuse = [&error](std::string why) -> std::optional<Replay> {
    error = std::move(why);
    return std::nullopt;
  };
  if (bytes.size() > kMaxReplayBytes) return refuse("the replay is too large");
  // The size test must come first, since the comparison reads four bytes and the version is the
  // fifth.
  if (bytes.size() < 5 || std::memcmp(bytes.data(), kMagic, 4) != 0) return refuse("not a replay");
  if (static_cast<uint8_t>(bytes[4]) != kFormatVersion)
    return refuse("a replay of format " + std::to_string(static_cast<uint8_t>(bytes[4])) +
                  ", this build reads format " + std::to_string(kFormatVersion));
  Reader in(bytes.substr(5));
  Replay r;
  // Clamped while still unsigned, so the value always fits an int.
  r.gameVersion = static_cast<int>(std::min<uint64_t>(in.varint(), 1u << 30));
  in.bytes(r.chartHash.data(), r.chartHash.size());
  r.judgeMode = in.byte();
  r.gaugeMode = in.byte();
  const uint8_t flags = in.byte();
  r.isStory = flags & kFlagStory;
  r.preciseInput = flags & kFlagPrecise;
  r.autoPlayAtStart = flags & kFlagAutoPlay;
  for (int i = 0; i < 6; i += 2) {
    const uint8_t b = in.byte();
    r.lanes[i] = b >> 4;
    r.lanes[i + 1] = b & 15;
  }
  r.syncUs = in.svarint();
  in.bytes(&r.longNoteTick, 8);
  r.musicDurationUs = static_cast<int64_t>(std::min<uint64_t>(in.varint(), kMaxUs));
  const uint8_t end = in.byte();
  for (int g = BLUE; g <= RED; ++g) r.outcome.judge[g] = static_cast<int>(in.varint());
  r.outcome.score = static_cast<int>(in.varint());
  r.outcome.maxCombo = static_cast<int>(in.varint());
  r.outcome.rate = static_cast<int>(in.varint());
  r.outcome.gaugeUnits = static_cast<int>(in.varint());
  const uint64_t count = in.varint();
  // One test covers all the header reads above. The range checks come after it because a failed
  // read yields zeros, which would otherwise be reported as a bad mode or lane order.
  if (!in.ok()) return refuse("the replay is cut short (in its header)");
  if (!isJudgeMode(r.judgeMode) || !isGaugeMode(r.gaugeMode))
    return refuse("no such judge or gauge mode");
  if (!bmsReader::isValidLaneIndex(r.lanes))
    return refuse("the lane order is not a permutation of 1 to 6");
  if (end > static_cast<uint8_t>(ReplayEnd::ForceFail)) return refuse("no such end of a play");
  r.outcome.end = static_cast<ReplayEnd>(end);
  // The tick must be above zero because watchPlayRequest() divides by it; isfinite() also rejects
  // NaN, which would pass both comparisons.
  if (!std::isfinite(r.longNoteTick) || r.longNoteTick <= 0 || r.longNoteTick > 60000)
    return refuse("the long-note tick is out of range");
  // Every event takes at least one byte.
  if (count > bytes.size()) return refuse("the replay is cut short (fewer events than it says)");

  // count is already bounded by the input size, so a forged or damaged count can't ask for a huge
  // allocation.
  r.events.reserve(count);
  int64_t lastFrame = 0, lastStep = 0;
  // The first frame may lie before zero, as its step is taken from 0. Only later frames must not
  // go backwards; equal times are accepted.
  bool sawFrame = false;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t tag = in.byte();
    // Leaves the loop rather than refusing here, so that the check after it can report how many
    // events were read.
    if (!in.ok()) break;
    Event e;
    if (tag & 0x80 || tag == 0) {
      // Reverses the stored offset: BF holds 63, so d = -1. Adding d to the previous step gives
      // this frame's step.
      const int64_t d = tag ? static_cast<int64_t>(tag & 0x7f) - 64 : in.svarint();
      const int64_t step = lastStep + d;
      if (sawFrame && step < 0)
        return refuse("events out of order: frame " + std::to_string(i + 1) + " goes back in time");
      e.us = lastFrame + step;
      if (e.us > kMaxUs || e.us < -kMaxUs) return refuse("a frame time is out of range");
      lastFrame = e.us;
      lastStep = step;
      sawFrame = true;
    } else if (tag & 0x40) {
      e.kind = tag & 0x20 ? EventKind::Press : EventKind::Release;
      e.touch = tag & 0x10;
      e.lane = (tag >> 1) & 7;
      // Three bits can hold 0, which is no lane.
      if (e.lane < 1 || e.lane > PLAY_LANES) return refuse("an event names no lane");
      if (tag & 1) {
        if (e.kind != EventKind::Press) return refuse("a release carries a time");
        const int64_t after = in.svarint();
        if (sawFrame && after < 0)
          return refuse("events out of order: a press before the frame it follows");
        e.timed = true;
        e.us = lastFrame + after;
      }
    } else if ((tag & 0xfe) == 0x20) {
      // The mask ignores bit 0, which tells the two ends apart: 20 is a force clear, 21 a force
      // fail.
      e.kind = tag & 1 ? EventKind::ForceFail : EventKind::ForceClear;
    } else if ((tag & 0xfe) == 0x24) {
      e.kind = EventKind::AutoPlay;
      e.on = tag & 1;
    } else {
      return refuse("an unknown event");
    }
    r.events.push_back(e);
  }
  // Also catches a last event whose own svarint was cut off: it was pushed, so the count alone
  // would match.
  if (!in.ok() || r.events.size() != count)
    return refuse("the replay is cut short (" + std::to_string(r.events.size()) + " of " +
                  std::to_string(count) + " events)");
  if (!in.atEnd()) return refuse("bytes after the last event");
  return r;
}

// The header's settings are kept, but any events in it are dropped. Until this is called, and
// again after finish(), the recording calls do nothing.
void Recorder::start(Replay header) {
  replay_ = std::move(header);
  replay_.events.clear();
  active_ = true;
  lastFrameUs_ = 0;
}

void Recorder::frame(double clock) {
  if (!active_) return;
  lastFrameUs_ = toUs(clock);
  replay_.events.push_back({.kind = EventKind::Frame, .us = lastFrameUs_});
}

// `at` is on the play clock in milliseconds, not relative to a frame; encode() makes it relative
// to the frame recorded last.
void Recorder::press(int lane, bool touch, std::optional<double> at) {
  if (!active_) return;
  replay_.events.push_back({.kind = EventKind::Press,
                            .us = at ? toUs(*at) : 0,
                            .lane = lane,
                            .touch = touch,
                            .timed = at.has_value()});
}

void Recorder::release(int lane, bool touch) {
  if (!active_) return;
  replay_.events.push_back({.kind = EventKind::Release, .lane = lane, .touch = touch});
}

void Recorder::autoPlay(bool on) {
  if (!active_) return;
  replay_.events.push_back({.kind = EventKind::AutoPlay, .on = on});
}

void Recorder::forceEnd(bool cleared) {
  if (!active_) return;
  replay_.events.push_back({.kind = cleared ? EventKind::ForceClear : EventKind::ForceFail});
}

Outcome outcomeOf(const PlayCore& core, ReplayEnd end) {
  Outcome o;
  o.judge = core.judgeCounts();
  o.score = core.score();
  o.maxCombo = core.maxCombo();
  o.rate = core.rateValue();
  // Rounded, not truncated, because a product such as 98.53 * 100 may land just below 9853.
  o.gaugeUnits = static_cast<int>(std::lround(core.gauge() * 100));
  o.end = end;
  return o;
}

// Moves the recording out, so call start() before recording again. The outcome is read from `core`
// at this moment, so the rules must already be done.
Replay Recorder::finish(const PlayCore& core, ReplayEnd end) {
  active_ = false;
  replay_.outcome = outcomeOf(core, end);
  return std::move(replay_);
}

}  // namespace loom::replay
