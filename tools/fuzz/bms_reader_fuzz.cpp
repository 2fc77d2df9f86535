// libFuzzer target: the chart reader must accept or reject any input without crashing, hanging
// or handing out times that are not finite and ordered.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <string>

#include "play/bms_chart.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void checkNotes(const std::vector<loom::bmsReader::Note>& notes) {
  double previous = 0;
  for (const auto& n : notes) {
    check(std::isfinite(n.timing) && n.timing >= 0 && n.timing >= previous);
    previous = n.timing;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace loom::bmsReader;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The first byte also picks a lane permutation, so routing is exercised too.
  const LaneIndex lanes = size > 0 && (data[0] & 1) ? MIRROR_LANES : IDENTITY_LANES;
  std::string error;
  const auto chart = readText(text, lanes, 100, error);
  if (!chart) {
    check(!error.empty());  // every refusal says why
    return 0;
  }
  check(std::isfinite(chart->bpm) && chart->bpm > 0);
  check(chart->totalNote == 0);
  if (chart->trackPlayTiming) check(std::isfinite(*chart->trackPlayTiming));
  for (const auto& lane : chart->lanes) {
    checkNotes(lane.note);
    checkNotes(lane.hold);
    for (size_t i = 0; i < lane.hold.size(); ++i) {
      check(lane.hold[i].noteType == (i % 2 ? NoteType::HOLD_END : NoteType::HOLD_START));
    }
  }
  checkNotes(chart->event);
  return 0;
}
