// The parts of a request tenvra-server reads itself: the path and the ranges.
// Pure functions over text, so they can be tested and fuzzed without a socket.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

inline constexpr std::size_t kMaxBodyBytes = 1 << 20;
// More ranges than this in one request are refused: each costs a part of the answer.
inline constexpr std::size_t kMaxRanges = 4;

// The path of a target without its query, percent-decoded; absent when the encoding is broken
// or decodes to a NUL.
std::optional<std::string> decodePath(std::string_view target);

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};

enum class RangeVerdict { Whole, Partial, Unsatisfiable };

struct RangeResult {
  RangeVerdict verdict = RangeVerdict::Whole;
  std::vector<ByteRange> ranges;  // for Partial, clamped to the file
};

// A "Range" header against a file of `size` bytes. A header that is not a byte range set is
// ignored (the whole file); too many ranges, or none that falls inside the file, are refused.
RangeResult parseRanges(std::string_view header, std::uint64_t size);

}  // namespace server
