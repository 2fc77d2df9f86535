/*
 * Checks display names and makes default ones. validName trims plain spaces, then decodes the rest
 * one code point at a time and gives up at the first that is malformed, refused or past the length
 * limit. The accepted bytes are returned unchanged, without normalization.
 */
#include "player_name.h"

#include <cstdint>
#include <vector>

namespace rank {
namespace {

// Decodes one UTF-8 sequence at `i`; false on malformed, overlong or surrogate encodings.
bool nextCodePoint(std::string_view s, size_t& i, char32_t& out) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  int len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + static_cast<size_t>(len) > s.size()) return false;
  // The lead byte's payload bits come first, then six from each following byte: C3 A9 gives 3,
  // then (3 << 6) | 0x29 = 0xE9.
  char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
    if ((b >> 6) != 0x2) return false;
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  // kMin is indexed by length, so C0 80, which decodes to 0 in two bytes, is refused as overlong.
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  i += static_cast<size_t>(len);
  out = cp;
  return true;
}

bool refused(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;                    // controls
  if (c == 0xAD || c == 0x034F || c == 0x061C || c == 0x180E) return true;  // invisible marks
  if (c >= 0x115F && c <= 0x1160) return true;                              // Hangul fillers
  if (c == 0x3164 || c == 0xFFA0) return true;
  if (c >= 0x2000 && c <= 0x200F) return true;  // odd spaces, zero-width, bidi marks
  if (c >= 0x2028 && c <= 0x202F) return true;  // separators, bidi embeddings
  if (c >= 0x205F && c <= 0x206F) return true;  // invisible operators, bidi isolates
  if (c == 0x3000 || c == 0xFEFF) return true;
  if (c >= 0xFE00 && c <= 0xFE0F) return true;  // variation selectors
  if (c >= 0xFFF0 && c <= 0xFFFF) return true;  // specials, non-characters
  // The mask matches the last two code points of each plane, such as 0x1FFFE.
  if ((c & 0xFFFE) == 0xFFFE || (c >= 0xFDD0 && c <= 0xFDEF)) return true;
  if (c >= 0xE000 && c <= 0xF8FF) return true;    // private use
  if (c >= 0xE0000) return true;                  // tags, selectors, private planes
  if (c >= 0x1D173 && c <= 0x1D17A) return true;  // musical formatting
  if (c >= 0x0300 && c <= 0x036F) return false;   // combining marks are fine
  return false;
}

}  // namespace

std::optional<std::string> validName(std::string_view name) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name.empty()) return std::nullopt;
  size_t count = 0;
  for (size_t i = 0; i < name.size();) {
    char32_t c;
    if (!nextCodePoint(name, i, c) || refused(c)) return std::nullopt;
    // Counts code points, not bytes, so a valid name can take 64 bytes; a combining mark counts as
    // one.
    if (++count > kNameMaxCodePoints) return std::nullopt;
  }
  return std::string(name);
}

std::string defaultName(unsigned n) {
  // The modulo keeps at most four digits, so the padding length cannot wrap. Both 42 and 10042
  // give "Pilot0042", so these names are not unique.
  std::string digits = std::to_string(n % 10000);
  return "Pilot" + std::string(4 - digits.size(), '0') + digits;
}

}  // namespace rank
