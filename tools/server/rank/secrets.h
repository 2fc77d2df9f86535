// Player ids and secrets: random, and only the secret's hash is ever kept.
#pragma once

#include <string>
#include <string_view>

namespace rank {

// `bytes` random bytes from the system's generator, as lowercase hex.
std::string randomHex(size_t bytes);
std::string sha256Hex(std::string_view data);
// Compares without an early exit, so the time taken tells nothing about the stored hash.
bool sameHash(std::string_view a, std::string_view b);
// Standard base64 (RFC 4648, with padding); nothing when malformed.
bool decodeBase64(std::string_view in, std::string& out);
std::string encodeBase64(std::string_view in);

}  // namespace rank
