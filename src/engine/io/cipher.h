// AES-256-CBC under a passphrase. Key and IV come from PBKDF2-HMAC-SHA256 (10,000 iterations,
// no salt, 48 bytes: key then IV), PKCS#7 padding, raw cipher text. Byte-compatible with
// `openssl enc -aes-256-cbc -pbkdf2 -iter 10000 -md sha256 -nosalt -pass pass:P`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine::cipher {

// Returns the cipher text of `plain`.
std::string encrypt(std::string_view plain, std::string_view passphrase);

// Returns the plain text, or nullopt when the input is truncated, corrupt or was enciphered
// under another passphrase (bad padding). Never returns garbage as success when padding fails.
std::optional<std::string> decrypt(std::string_view cipherText, std::string_view passphrase);

// File helpers: false / nullopt when a file cannot be read or written.
bool encryptFile(const std::string& plainPath, const std::string& outPath,
                 std::string_view passphrase);
bool decryptFile(const std::string& cipherPath, const std::string& outPath,
                 std::string_view passphrase);

}  // namespace engine::cipher
