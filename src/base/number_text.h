// Decimal numbers to and from text, the same in every C++ library the game is built with (not
// every one has the floating-point from_chars/to_chars) and whatever the C locale says.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace base {

// The whole of `s` read as a decimal number ("-12.5", "3e-2", ".5"), nullopt when any of it is
// not: no leading '+' or space, no hexadecimal, nothing left over.
std::optional<double> parseDecimal(std::string_view s);

// The shortest plain decimal (no exponent) that reads back as `v`.
std::string shortestFixed(double v);

}  // namespace base
