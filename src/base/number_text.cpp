#include "base/number_text.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace base {
namespace {

// strtod reads the radix character of the C locale; the game's texts always use '.'.
char localeRadix() {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%.1f", 0.5);
  return buf[1];
}

}  // namespace

std::optional<double> parseDecimal(std::string_view s) {
  if (s.empty() || s.size() > 400) return std::nullopt;
  std::size_t i = s.front() == '-' ? 1 : 0;
  // strtod also takes hexadecimal, "inf" and "nan"; a decimal number starts with a digit or '.'.
  if (i >= s.size() || !(std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.'))
    return std::nullopt;
  if (s.size() > i + 1 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) return std::nullopt;
  std::string text(s);
  if (const char radix = localeRadix(); radix != '.') {
    for (char& c : text) {
      if (c == radix) return std::nullopt;
      if (c == '.') c = radix;
    }
  }
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return v;
}

std::string shortestFixed(double v) {
  char buf[512];
  for (int digits = 0; digits <= 40; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    std::string text(buf);
    const auto back = parseDecimal(text);
    if (back && *back == v) {
      if (const char radix = localeRadix(); radix != '.')
        for (char& c : text)
          if (c == radix) c = '.';
      return text;
    }
  }
  return buf;
}

}  // namespace base
