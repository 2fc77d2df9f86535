// libFuzzer target: the text table row scan, on any table text and any key.
#include <cstdint>
#include <sstream>
#include <string>

#include "content/text_table.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quietLog();
  engine::LogCapture capture;
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The first line is the key looked up; the rest is the table.
  const std::size_t eol = text.find('\n');
  const std::string key = eol == std::string::npos ? text : text.substr(0, eol);
  const std::string rows = eol == std::string::npos ? "" : text.substr(eol + 1);
  for (const char* lan : {"kr", "jp", "en", "xx"}) {
    std::istringstream in(rows);
    loom::tsvParser::lookupRow(in, key, lan, {{"NAME", "Mira"}, {"<n>", "x"}});
  }
  return 0;
}
