/*
 * Implements key derivation, AES, digests and base64 on mbedTLS. Key derivation and the cipher
 * share one pattern: initialise a context, chain the fallible calls with && so the first failure
 * skips the rest, and free the context on either outcome. Cipher and base64 output goes into a
 * buffer large enough for the longest result, which is then cut to the length the library reports.
 */
#include <mbedtls/base64.h>
#include <mbedtls/cipher.h>
#include <mbedtls/md.h>
#include <mbedtls/pkcs5.h>
#include <mbedtls/sha1.h>
#include <mbedtls/sha256.h>

#include "crypto/crypto.h"

namespace crypto {

bool pbkdf2Sha256(std::string_view passphrase, int rounds, unsigned char* out, std::size_t length) {
  mbedtls_md_context_t md;
  mbedtls_md_init(&md);
  // The final 1 of the setup call requests HMAC buffers, which PBKDF2 needs. The null pointer and
  // 0 after the passphrase are the absent salt.
  bool ok =
      mbedtls_md_setup(&md, mbedtls_md_info_from_type(MBEDTLS_MD_SHA256), 1) == 0 &&
      mbedtls_pkcs5_pbkdf2_hmac(&md, reinterpret_cast<const unsigned char*>(passphrase.data()),
                                passphrase.size(), nullptr, 0, static_cast<unsigned int>(rounds),
                                static_cast<std::uint32_t>(length), out) == 0;
  mbedtls_md_free(&md);
  return ok;
}

std::optional<std::string> aes256Cbc(std::string_view in, const unsigned char* key,
                                     const unsigned char* iv, bool encrypt) {
  mbedtls_cipher_context_t ctx;
  mbedtls_cipher_init(&ctx);
  // Padding adds 1 to 16 bytes, so 16 bytes of input encipher to 32; the extra 32 leave room for
  // that in every case.
  std::string out(in.size() + 32, '\0');
  std::size_t written = 0;
  const bool ok =
      mbedtls_cipher_setup(&ctx, mbedtls_cipher_info_from_type(MBEDTLS_CIPHER_AES_256_CBC)) == 0 &&
      mbedtls_cipher_setkey(&ctx, key, 256, encrypt ? MBEDTLS_ENCRYPT : MBEDTLS_DECRYPT) == 0 &&
      mbedtls_cipher_set_padding_mode(&ctx, MBEDTLS_PADDING_PKCS7) == 0 &&
      mbedtls_cipher_crypt(&ctx, iv, 16, reinterpret_cast<const unsigned char*>(in.data()),
                           in.size(), reinterpret_cast<unsigned char*>(out.data()), &written) == 0;
  mbedtls_cipher_free(&ctx);
  if (!ok) return std::nullopt;
  out.resize(written);
  return out;
}

std::string sha1(std::string_view data) {
  unsigned char digest[20];
  mbedtls_sha1_ret(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::array<std::uint8_t, 32> sha256(std::string_view data) {
  std::array<std::uint8_t, 32> out{};
  // The last argument, 0, selects SHA-256 rather than SHA-224.
  mbedtls_sha256_ret(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data(),
                     0);
  return out;
}

std::string base64Encode(std::string_view bytes) {
  // Each started group of 3 bytes gives 4 characters, and the library also writes a terminating
  // NUL that it leaves out of `n`: 5 bytes need 9 here and are cut to 8.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  std::size_t n = 0;
  if (mbedtls_base64_encode(reinterpret_cast<unsigned char*>(out.data()), out.size(), &n,
                            reinterpret_cast<const unsigned char*>(bytes.data()),
                            bytes.size()) != 0)
    return {};
  out.resize(n);
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  // Four characters hold at most 3 bytes, and padding means fewer: "TWE=" gets room for 3 and is
  // cut to 2.
  std::string out(text.size() / 4 * 3, '\0');
  std::size_t n = 0;
  if (mbedtls_base64_decode(reinterpret_cast<unsigned char*>(out.data()), out.size(), &n,
                            reinterpret_cast<const unsigned char*>(text.data()), text.size()) != 0)
    return std::nullopt;
  out.resize(n);
  return out;
}

}  // namespace crypto
