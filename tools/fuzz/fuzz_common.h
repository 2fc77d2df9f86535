// Shared by the libFuzzer targets: a failed check aborts, so the fuzzer reports it; the game's
// log lines are kept off the console.
#pragma once

#include <cstdlib>

#include "engine/log.h"

namespace fuzz {

inline void check(bool ok) {
  if (!ok) std::abort();
}

inline void quietLog() {
  static const bool quiet = [] {
    engine::LogCapture::setQuiet(true);
    return true;
  }();
  (void)quiet;
}

}  // namespace fuzz
