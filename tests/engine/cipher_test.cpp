/*
 * Checks the file cipher by round trips, by exchanging files with the openssl command line tool,
 * and against a stored fixture. Encryption is deterministic, so whole outputs can be compared byte
 * for byte; decryption yields an optional, which separates a failure from an empty text. The
 * compatibility test needs openssl on the path.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "build_settings.h"
#include "engine/io/cipher.h"
#include "engine/io/files.h"

namespace {

// The process id keeps test processes that run at the same time out of each other's files.
std::string tempDir() {
  auto dir = std::filesystem::temp_directory_path() / ("loom-cipher-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return dir.string();
}

int run(const std::string& cmd) {
  return std::system(cmd.c_str());
}

TEST(Cipher, RoundTripAndOpensslCompatibility) {
  const std::string dir = tempDir();
  const std::string plain = "{\"language\":\"kr\",\"sync\":700}";
  const std::string enc = engine::cipher::encrypt(plain, "PASS_A");
  ASSERT_FALSE(enc.empty());
  // CBC output with padding is a whole number of 16-byte blocks.
  EXPECT_EQ(enc.size() % 16, 0u);
  EXPECT_EQ(engine::cipher::decrypt(enc, "PASS_A"), plain);

  ASSERT_TRUE(engine::files::writeFile(dir + "/game.bin", enc));
  // These options spell out the format, key derivation included; a change to one of them in the
  // cipher makes this command fail or give other text.
  ASSERT_EQ(run("openssl enc -d -aes-256-cbc -pbkdf2 -iter 10000 -md sha256 -nosalt -pass "
                "pass:PASS_A -in " +
                dir + "/game.bin -out " + dir + "/game.txt"),
            0);
  EXPECT_EQ(engine::files::readFile(dir + "/game.txt"), plain);

  ASSERT_TRUE(engine::files::writeFile(dir + "/tool.txt", plain));
  ASSERT_EQ(run("openssl enc -aes-256-cbc -pbkdf2 -iter 10000 -md sha256 -nosalt -pass "
                "pass:PASS_A -in " +
                dir + "/tool.txt -out " + dir + "/tool.bin"),
            0);
  auto fromTool = engine::files::readFile(dir + "/tool.bin");
  ASSERT_TRUE(fromTool);
  // Without a salt, key and vector follow from the passphrase alone, so the tool must give
  // identical bytes.
  EXPECT_EQ(*fromTool, enc);
  std::filesystem::remove_all(dir);
}

TEST(Cipher, FailuresAreReportedNotReturnedAsText) {
  const std::string enc = engine::cipher::encrypt(std::string(100, 'x'), "RIGHT");
  EXPECT_FALSE(engine::cipher::decrypt(enc, "WRONG").has_value());
  // Five bytes short is no longer a whole number of blocks.
  EXPECT_FALSE(engine::cipher::decrypt(enc.substr(0, enc.size() - 5), "RIGHT").has_value());
  // One whole block of the 112 bytes: it decrypts to sixteen 'x', whose last byte, 120, is no
  // valid padding length.
  EXPECT_FALSE(engine::cipher::decrypt(enc.substr(0, 16), "RIGHT").has_value());
  EXPECT_FALSE(engine::cipher::decrypt("", "RIGHT").has_value());
  // Empty text still encrypts to a padding block, so it comes back as empty text, while empty
  // input above is a failure.
  EXPECT_EQ(engine::cipher::decrypt(engine::cipher::encrypt("", "RIGHT"), "RIGHT"), "");
}

// The fixture the browser build's check reads (tests/web/cipher_check.cpp) is this build's own
// output: both builds are held to the same bytes.
TEST(Cipher, TheSharedFixtureIsTheDesktopsOutput) {
  const std::string dir = std::string(LOOM_TEST_SOURCE_DIR) + "/tests/fixtures/cipher/";
  const auto plain = engine::files::readFile(dir + "table.tsv");
  const auto enciphered = engine::files::readFile(dir + "table.tsv.enc");
  ASSERT_TRUE(plain && enciphered);
  EXPECT_EQ(engine::cipher::encrypt(*plain, build_settings::kResourcePassphrase), *enciphered);
}

}  // namespace
