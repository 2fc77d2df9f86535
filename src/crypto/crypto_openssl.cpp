/*
 * Wraps OpenSSL's EVP interface for key derivation, AES-256-CBC in both directions, SHA-1 and
 * SHA-256 digests, and base64 text. The functions keep no state between calls and do not call one
 * another. The cipher and base64 functions first allocate an upper bound for the result, let
 * OpenSSL write into it, then cut the string to the length actually produced. Bad cipher input or
 * malformed base64 comes back as an empty optional.
 */
#include <openssl/evp.h>

#include <memory>

#include "crypto/crypto.h"

namespace crypto {
namespace {

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

}  // namespace

bool pbkdf2Sha256(std::string_view passphrase, int rounds, unsigned char* out, std::size_t length) {
  return PKCS5_PBKDF2_HMAC(passphrase.data(), static_cast<int>(passphrase.size()), nullptr, 0,
                           rounds, EVP_sha256(), static_cast<int>(length), out) == 1;
}

std::optional<std::string> aes256Cbc(std::string_view in, const unsigned char* key,
                                     const unsigned char* iv, bool encrypt) {
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv, encrypt ? 1 : 0) != 1)
    return std::nullopt;
  // CBC output can outgrow its input by up to one block of 16 bytes, so 32 spare bytes cover both
  // calls below. Encrypting 20 bytes allocates 52: the update writes 16, the final call 16, and
  // the string is cut to 32.
  std::string out(in.size() + 32, '\0');
  int written = 0;
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_CipherUpdate(ctx.get(), dst, &written, reinterpret_cast<const unsigned char*>(in.data()),
                       static_cast<int>(in.size())) != 1)
    return std::nullopt;
  int total = written;
  // The final call writes the last padded block when encrypting; when decrypting it checks and
  // strips the padding, so damaged input can fail only here.
  if (EVP_CipherFinal_ex(ctx.get(), dst + total, &written) != 1) return std::nullopt;
  total += written;
  out.resize(static_cast<std::size_t>(total));
  return out;
}

std::string sha1(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha1(), nullptr);
  return std::string(reinterpret_cast<const char*>(digest), length);
}

std::array<std::uint8_t, 32> sha256(std::string_view data) {
  std::array<std::uint8_t, 32> out{};
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), out.data(), &length, EVP_sha256(), nullptr);
  return out;
}

std::string base64Encode(std::string_view bytes) {
  // Four characters for every started group of three bytes: 4 bytes give 4 * (6 / 3) = 8. The NUL
  // that EVP_EncodeBlock appends lands on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // The block decoder counts the padding as bytes.
  std::size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  // "TQ==" decodes to n = 3 with pad = 2, which leaves the single byte "M".
  out.resize(static_cast<std::size_t>(n) - pad);
  return out;
}

}  // namespace crypto
