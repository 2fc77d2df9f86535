// The few primitives the cipher, the digests and the replays are made of, from whichever crypto
// library the target links: OpenSSL's libcrypto on the desktop, mbedTLS in the browser. Both
// give the same bytes for the same input. No platform code: the play core links it too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace crypto {

// PBKDF2-HMAC-SHA256 with no salt, `length` bytes into `out`. False when the library fails.
bool pbkdf2Sha256(std::string_view passphrase, int rounds, unsigned char* out, std::size_t length);

// AES-256-CBC with PKCS#7 padding under a 32-byte key and a 16-byte IV. nullopt when the
// library fails or, deciphering, the padding is wrong.
std::optional<std::string> aes256Cbc(std::string_view in, const unsigned char* key,
                                     const unsigned char* iv, bool encrypt);

// The 20 raw bytes of the SHA-1 of `data`.
std::string sha1(std::string_view data);

// The 32 raw bytes of the SHA-256 of `data`.
std::array<std::uint8_t, 32> sha256(std::string_view data);

// Standard base64 with padding.
std::string base64Encode(std::string_view bytes);
// The bytes of padded base64 text (a multiple of 4 characters); nullopt when it is not that.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace crypto
