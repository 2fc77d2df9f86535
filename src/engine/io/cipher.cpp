/*
 * Enciphers and deciphers strings, and whole files by way of files::readFile and files::writeFile.
 * Both directions meet in run(), which takes the derived key and IV from a process-wide cache
 * behind a mutex and passes them to the AES primitive. The same passphrase therefore gives the
 * same key and IV on each call.
 */
#include "engine/io/cipher.h"

#include <array>
#include <map>
#include <mutex>

#include "crypto/crypto.h"
#include "engine/io/files.h"

namespace engine::cipher {
namespace {

using KeyIv = std::array<unsigned char, 48>;  // 32 key bytes then 16 IV bytes

// Deriving is 10,000 rounds of HMAC; a save or a text lookup must not pay it every time.
// Held in memory only.
const KeyIv& derive(std::string_view passphrase) {
  static std::mutex mutex;
  // Entries are never erased and a std::map does not move its nodes, so the returned reference
  // stays valid after the lock is released.
  static std::map<std::string, KeyIv, std::less<>> cache;
  std::lock_guard lock(mutex);
  if (auto it = cache.find(passphrase); it != cache.end()) return it->second;
  KeyIv out{};
  ::crypto::pbkdf2Sha256(passphrase, 10000, out.data(), out.size());
  return cache.emplace(std::string(passphrase), out).first->second;
}

std::optional<std::string> run(std::string_view in, std::string_view passphrase, bool encrypt) {
  const KeyIv& k = derive(passphrase);
  return ::crypto::aes256Cbc(in, k.data(), k.data() + 32, encrypt);
}

}  // namespace

std::string encrypt(std::string_view plain, std::string_view passphrase) {
  return run(plain, passphrase, true).value_or(std::string());
}

std::optional<std::string> decrypt(std::string_view cipherText, std::string_view passphrase) {
  // Padded CBC output is one or more whole 16-byte blocks, so 0 or 20 bytes are refused before any
  // key is derived.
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
