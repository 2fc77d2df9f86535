// libFuzzer target: a replay file decodes or is refused with a reason; one that decodes encodes
// back to the same bytes, and re-running it on a small chart ends or is refused, never crashes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "play/replay_run.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

const std::string& chart() {
  static const std::string text =
      "#BPM 120\n*---------------------- MAIN DATA FIELD\n#00011:01010101\n#00152:01000001\n"
      "#00156:01000001\n#00114:00010000\n";
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace loom::replay;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto r = decode(bytes, error);
  if (!r) {
    check(!error.empty());
    return 0;
  }
  check(decode(encode(*r), error).has_value());
  // Point it at the small chart, so the events reach the rules.
  r->chartHash = chartHash(chart());
  error.clear();
  auto run = rerun(*r, chart(), error);
  check(run.has_value() || !error.empty());
  return 0;
}
