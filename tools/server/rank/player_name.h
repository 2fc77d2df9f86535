// Display names shown to every player on a ranking, so they are checked before they are stored.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rank {

constexpr size_t kNameMaxCodePoints = 16;

// The name with surrounding spaces trimmed, or nothing when it is not valid UTF-8, is empty or
// longer than kNameMaxCodePoints, or holds a control, format (zero-width, bidi), separator
// other than a plain space, private-use or non-character code point.
std::optional<std::string> validName(std::string_view name);

// "Pilot" and four digits from `n`.
std::string defaultName(unsigned n);

}  // namespace rank
