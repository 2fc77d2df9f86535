// libFuzzer target: the game server's answer to getVersion, any body.
#include <cstdint>
#include <string>

#include "fuzz_common.h"
#include "net/station.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quietLog();
  loom::parseVersionAnswer(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
