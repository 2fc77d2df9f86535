// The few primitives the cipher and the digests are made of, from whichever crypto library the
// target links: OpenSSL's libcrypto on the desktop, mbedTLS in the browser. Both give the same
// bytes for the same input.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine::crypto {

// PBKDF2-HMAC-SHA256 with no salt, `length` bytes into `out`. False when the library fails.
bool pbkdf2Sha256(std::string_view passphrase, int rounds, unsigned char* out, std::size_t length);

// AES-256-CBC with PKCS#7 padding under a 32-byte key and a 16-byte IV. nullopt when the
// library fails or, deciphering, the padding is wrong.
std::optional<std::string> aes256Cbc(std::string_view in, const unsigned char* key,
                                     const unsigned char* iv, bool encrypt);

// The 20 raw bytes of the SHA-1 of `data`.
std::string sha1(std::string_view data);

}  // namespace engine::crypto
