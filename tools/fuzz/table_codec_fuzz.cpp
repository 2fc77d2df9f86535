// libFuzzer target: the save-table codec decodes any file bytes or refuses them; a table it
// gives back encodes and decodes to itself.
#include <cstdint>
#include <string_view>

#include "fuzz_common.h"
#include "storage/table_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quietLog();
  namespace ls = loom::loadsave;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto table = ls::decodePlainTable(bytes);
  if (!table) table = ls::decodeStored(bytes, ls::ownerPassphraseFrom(std::string(bytes)));
  if (!table) return 0;
  const std::string stored = ls::encodeTable(*table, ls::defaultPassphrase());
  const auto back = ls::decodeTable(stored, ls::defaultPassphrase());
  fuzz::check(back && *back == *table);
  return 0;
}
