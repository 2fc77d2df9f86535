#include "engine/io/cipher.h"

#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "engine/io/files.h"

namespace engine::cipher {
namespace {

using KeyIv = std::array<unsigned char, 48>;  // 32 key bytes then 16 IV bytes

// Deriving is 10,000 rounds of HMAC; a save or a text lookup must not pay it every time.
// Held in memory only.
const KeyIv& derive(std::string_view passphrase) {
  static std::mutex mutex;
  static std::map<std::string, KeyIv, std::less<>> cache;
  std::lock_guard lock(mutex);
  if (auto it = cache.find(passphrase); it != cache.end()) return it->second;
  KeyIv out{};
  PKCS5_PBKDF2_HMAC(passphrase.data(), static_cast<int>(passphrase.size()), nullptr, 0, 10000,
                    EVP_sha256(), static_cast<int>(out.size()), out.data());
  return cache.emplace(std::string(passphrase), out).first->second;
}

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

std::optional<std::string> run(std::string_view in, std::string_view passphrase, bool encrypt) {
  const KeyIv& k = derive(passphrase);
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k.data(), k.data() + 32,
                        encrypt ? 1 : 0) != 1)
    return std::nullopt;
  std::string out(in.size() + 32, '\0');
  int written = 0;
  int total = 0;
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_CipherUpdate(ctx.get(), dst, &written, reinterpret_cast<const unsigned char*>(in.data()),
                       static_cast<int>(in.size())) != 1)
    return std::nullopt;
  total = written;
  if (EVP_CipherFinal_ex(ctx.get(), dst + total, &written) != 1) return std::nullopt;
  total += written;
  out.resize(static_cast<size_t>(total));
  return out;
}

}  // namespace

std::string encrypt(std::string_view plain, std::string_view passphrase) {
  return run(plain, passphrase, true).value_or(std::string());
}

std::optional<std::string> decrypt(std::string_view cipherText, std::string_view passphrase) {
  if (cipherText.empty() || cipherText.size() % 16 != 0) return std::nullopt;
  return run(cipherText, passphrase, false);
}

bool encryptFile(const std::string& plainPath, const std::string& outPath,
                 std::string_view passphrase) {
  auto plain = files::readFile(plainPath);
  return plain && files::writeFile(outPath, encrypt(*plain, passphrase));
}

bool decryptFile(const std::string& cipherPath, const std::string& outPath,
                 std::string_view passphrase) {
  auto data = files::readFile(cipherPath);
  if (!data) return false;
  auto plain = decrypt(*data, passphrase);
  return plain && files::writeFile(outPath, *plain);
}

}  // namespace engine::cipher
