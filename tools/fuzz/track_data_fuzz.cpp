// libFuzzer target: the track catalogue reader accepts or rejects any text; what it accepts has
// an index whose every entry is a record.
#include <cstdint>
#include <string_view>

#include "content/track_data.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quietLog();
  const auto result = loom::parseTrackData({reinterpret_cast<const char*>(data), size});
  if (!result.data) {
    fuzz::check(!result.error.empty());
    return 0;
  }
  for (const auto& id : result.data->index) fuzz::check(result.data->find(id) != nullptr);
  return 0;
}
