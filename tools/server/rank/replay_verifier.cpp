/*
 * Judges a submitted replay against the charts on disk. The function that replayVerifier returns
 * decodes the bytes, turns away plays of the wrong kind, finds the chart and compares its hash,
 * looks for presses too fast for a hand, and re-runs the play last. The first check that fails
 * ends the call with a Refusal and its code, and a Verified holds the score, rate and combo of the
 * re-run. Calls share only the root and the limits, which they do not change, because the verifier
 * may be called from several threads at once.
 */
#include "replay_verifier.h"

#include <algorithm>
#include <array>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "play/balance.h"
#include "play/replay.h"
#include "play/replay_run.h"
#include "secrets.h"

namespace rank {
namespace {

namespace fs = std::filesystem;
namespace rp = loom::replay;

constexpr size_t kMaxChartBytes = 4u << 20;

// Asks for one byte more than the limit, so a file that is too large shows by filling the buffer
// and its size need not be looked up first. An empty file fails too, and after a failure out may
// hold part of a file.
bool readChart(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(kMaxChartBytes + 1, '\0');
  in.read(out.data(), static_cast<std::streamsize>(out.size()));
  out.resize(static_cast<size_t>(in.gcount()));
  return !out.empty() && out.size() <= kMaxChartBytes;
}

// Presses no hand could make: one lane again within the gap, or too many in one second.
std::string impossiblePresses(const rp::Replay& r, const VerifierLimits& limits) {
  // The press times of the last second, one queue per lane. A lane number outside 0 to 7 is
  // clamped into the first or last queue, so it cannot index past the array.
  std::array<std::deque<long long>, 8> recent;
  // The time of the latest Frame event, which stands in for a press that carries no time of its
  // own.
  long long clock = 0;
  for (const rp::Event& e : r.events) {
    if (e.kind == rp::EventKind::Frame) clock = e.us;
    if (e.kind != rp::EventKind::Press) continue;
    const long long at = e.timed ? e.us : clock;
    auto& lane = recent[static_cast<size_t>(std::clamp(e.lane, 0, 7))];
    // With the default gap, a press at 100000 us refuses another at 129999 and allows one at
    // 130000. A time that runs backwards gives a negative difference and is refused as well.
    if (!lane.empty() && at - lane.back() < limits.minPressGapUs)
      return "lane " + std::to_string(e.lane) + " pressed twice within " +
             std::to_string(limits.minPressGapUs / 1000) + " ms";
    // Added before the old times are dropped, so the loop stops at this press at the latest and
    // never empties the queue. A press exactly one second old no longer counts; by default the
    // 17th press within the window is refused.
    lane.push_back(at);
    while (at - lane.front() >= 1'000'000) lane.pop_front();
    if (static_cast<int>(lane.size()) > limits.maxPressesPerLanePerSecond)
      return "lane " + std::to_string(e.lane) + " pressed more than " +
             std::to_string(limits.maxPressesPerLanePerSecond) + " times in a second";
  }
  return "";
}

}  // namespace

// The difficulty is a position, not the number in the file name: with 03.bms, 07.bms and 12.bms,
// difficulty 2 gives 07.bms.
std::string chartPathFor(const std::string& root, const std::string& track, int difficulty) {
  if (difficulty < 1 || difficulty > 3) return "";
  // With an error code the iterator does not throw when it cannot open the track's directory; the
  // loop is skipped and the result is "".
  std::error_code ec;
  const fs::path dir = fs::path(root) / "DataDownload" / "TrackData" / track;
  std::vector<std::pair<int, fs::path>> charts;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    // Only NN.bms, regular files: the tree's own charts, not links or editors' leftovers.
    if (name.size() != 6 || name.substr(2) != ".bms" || !isdigit(name[0]) || !isdigit(name[1]) ||
        !e.is_regular_file(ec) || e.is_symlink(ec))
      continue;
    charts.emplace_back(std::stoi(name.substr(0, 2)), e.path());
  }
  // Directory order is unspecified, so the position means nothing until the charts are sorted by
  // number.
  std::sort(charts.begin(), charts.end());
  if (static_cast<size_t>(difficulty) > charts.size()) return "";
  return charts[static_cast<size_t>(difficulty - 1)].second.string();
}

// The lambda owns copies of root and limits, so it can outlive the caller's arguments.
Verifier replayVerifier(std::string root, VerifierLimits limits) {
  return [root = std::move(root), limits](
             const std::string& track, int difficulty,
             const std::string& bytes) -> std::variant<Verified, Refusal> {
    std::string error;
    const auto replay = rp::decode(bytes, error);
    if (!replay) return Refusal{"REPLAY_DAMAGED", "the replay does not read: " + error};
    if (replay->usedAutoPlay())
      return Refusal{"REPLAY_AUTOPLAY", "a play the game played itself is not ranked"};
    // Free play only, with the difficulty's own judge windows: a story or an easier mode's
    // play is no entry on this board.
    if (replay->isStory || replay->judgeMode != difficulty)
      return Refusal{"REPLAY_MODE", "the replay is not a free play of this difficulty"};
    for (const rp::Event& e : replay->events)
      if (e.kind == rp::EventKind::ForceClear || e.kind == rp::EventKind::ForceFail)
        return Refusal{"REPLAY_MODE", "a play ended by a development key is not ranked"};
    const std::string path = chartPathFor(root, track, difficulty);
    std::string chart;
    if (path.empty() || !readChart(path, chart))
      return Refusal{"UNKNOWN_CHART", "no such track or difficulty here"};
    // Compared before the re-run, because presses replayed on other notes would give a result that
    // says nothing about the play.
    if (rp::chartHash(chart) != replay->chartHash)
      return Refusal{"REPLAY_CHART", "the replay was played on another chart or a changed one"};
    if (const std::string why = impossiblePresses(*replay, limits); !why.empty())
      return Refusal{"REPLAY_IMPOSSIBLE", why};
    const auto run = rp::verify(*replay, chart, error);
    if (!run) return Refusal{"REPLAY_MISMATCH", error};
    if (!run->outcome.cleared())
      return Refusal{"REPLAY_NOT_CLEARED", "only plays that reached the end are ranked"};
    // The hash is of the decoded bytes, not of the base64 text they came in.
    return Verified{run->outcome.score, run->outcome.rate, run->outcome.maxCombo, sha256Hex(bytes)};
  };
}

}  // namespace rank
