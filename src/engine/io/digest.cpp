#include "engine/io/digest.h"

#include <openssl/evp.h>

#include <cctype>

namespace engine {

std::string sha1Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha1(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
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
