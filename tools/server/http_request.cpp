/*
 * Turns two pieces of request text into values the server can act on: the target into a decoded
 * path, and a Range header into byte ranges clamped to a file. Both parsers go through the text
 * once and keep no state between calls. A broken percent-escape makes the path absent, while a
 * malformed range set falls back to the default verdict, which serves the whole file.
 */
#include "http_request.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace server {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Accepts decimal digits only: from_chars takes no sign or leading blank for an unsigned type, the
// end check rejects trailing text such as "12x", and a value past 64 bits is absent too.
std::optional<std::uint64_t> number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<std::string> decodePath(std::string_view target) {
  const std::size_t query = target.find('?');
  if (query != std::string_view::npos) target = target.substr(0, query);
  std::string out;
  out.reserve(target.size());
  for (std::size_t i = 0; i < target.size(); ++i) {
    char c = target[i];
    if (c == '%') {
      // Both digits must lie inside the target: in "/a%2" the escape starts at 2, and 4 >= 4
      // refuses it.
      if (i + 2 >= target.size()) return std::nullopt;
      const int hi = hexValue(target[i + 1]);
      const int lo = hexValue(target[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    if (c == '\0') return std::nullopt;
    out += c;
  }
  return out;
}

RangeResult parseRanges(std::string_view header, std::uint64_t size) {
  RangeResult result;
  header = trim(header);
  if (header.substr(0, 6) != "bytes=") return result;
  std::vector<ByteRange> wanted;
  std::size_t start = 6;
  std::size_t count = 0;
  while (start <= header.size()) {
    std::size_t end = header.find(',', start);
    if (end == std::string_view::npos) end = header.size();
    const std::string_view spec = trim(header.substr(start, end - start));
    start = end + 1;
    if (spec.empty()) continue;  // "a-b, ,c-d" has empty elements that count for nothing
    if (++count > kMaxRanges) {
      result.verdict = RangeVerdict::Unsatisfiable;
      result.ranges.clear();
      return result;
    }
    const std::size_t dash = spec.find('-');
    if (dash == std::string_view::npos) return {};  // not a range set: serve the whole file
    const auto firstText = trim(spec.substr(0, dash));
    const auto lastText = trim(spec.substr(dash + 1));
    ByteRange r;
    if (firstText.empty()) {
      const auto suffix = number(lastText);
      if (!suffix) return {};
      if (*suffix == 0 || size == 0) continue;
      // With size 1000, "-300" gives 700 to 999 and "-5000" gives 0 to 999.
      r.first = *suffix >= size ? 0 : size - *suffix;
      r.last = size - 1;
    } else {
      const auto first = number(firstText);
      if (!first) return {};
      std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
      if (!lastText.empty()) {
        const auto parsed = number(lastText);
        if (!parsed || *parsed < *first) return {};
        last = *parsed;
      }
      // This also keeps size - 1 below from wrapping, since an empty file skips every range here.
      if (*first >= size) continue;
      r.first = *first;
      r.last = std::min(last, size - 1);
    }
    wanted.push_back(r);
  }
  if (count == 0) return {};
  // There were ranges but none touched the file, unlike a header of bare commas, which counts as
  // no range set.
  if (wanted.empty()) {
    result.verdict = RangeVerdict::Unsatisfiable;
    return result;
  }
  result.verdict = RangeVerdict::Partial;
  result.ranges = std::move(wanted);
  return result;
}

}  // namespace server
