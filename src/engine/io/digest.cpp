/*
 * Writes a SHA-1 as hexadecimal text and compares two such texts without regard to case.
 */
#include "engine/io/digest.h"

#include <cctype>

#include "crypto/crypto.h"

namespace engine {

std::string sha1Hex(std::string_view data) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (const char c : ::crypto::sha1(data)) {
    // Unsigned, because a negative char would shift to a negative index.
    const auto b = static_cast<unsigned char>(c);
    // High half first: 0x3f gives "3", then "f".
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

bool sameDigest(std::string_view hex, std::string_view expected) {
  if (hex.size() != expected.size()) return false;
  for (std::size_t i = 0; i < hex.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(hex[i])) !=
        std::tolower(static_cast<unsigned char>(expected[i])))
      return false;
  }
  return true;
}

}  // namespace engine
