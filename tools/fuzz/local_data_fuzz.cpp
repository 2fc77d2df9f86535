// libFuzzer target: the local user data's slots, merged into and read from any stored table,
// in memory (no disk write per run). Input: the stored table's JSON, a NUL, the slot's JSON.
#include <cstdint>
#include <string_view>

#include "engine/io/json_util.h"
#include "fuzz_common.h"
#include "storage/slot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quietLog();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = text.find('\0');
  auto stored = engine::json::parse(text.substr(0, cut));
  const auto slot =
      engine::json::parse(cut == std::string_view::npos ? "{}" : text.substr(cut + 1));
  if (!stored || !slot) return 0;
  loom::localData::readSlot(*stored, *slot);
  loom::localData::mergeSlot(*stored, *slot);
  loom::localData::readSlot(*stored, *slot);
  return 0;
}
