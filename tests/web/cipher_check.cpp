// The browser build's cipher against a table the desktop enciphered with the resource
// passphrase: run under node, it must read the table back and write the same bytes.
//   cipher_check.js PLAIN ENCIPHERED
#include <cstdio>
#include <string>

#include "build_settings.h"
#include "engine/io/cipher.h"
#include "engine/io/digest.h"
#include "engine/io/files.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: cipher_check PLAIN ENCIPHERED\n");
    return 2;
  }
  const auto plain = engine::files::readFile(argv[1]);
  const auto enciphered = engine::files::readFile(argv[2]);
  if (!plain || !enciphered) {
    std::fprintf(stderr, "cipher_check: cannot read the fixtures\n");
    return 2;
  }
  int failed = 0;
  const auto check = [&failed](bool ok, const char* what) {
    std::printf("%s %s\n", ok ? "ok" : "FAILED", what);
    if (!ok) ++failed;
  };
  const std::string_view pass = build_settings::kResourcePassphrase;
  check(engine::cipher::decrypt(*enciphered, pass) == *plain, "reads the desktop's table");
  check(engine::cipher::encrypt(*plain, pass) == *enciphered, "writes the desktop's bytes");
  check(!engine::cipher::decrypt(*enciphered, "another passphrase").has_value(),
        "refuses another passphrase");
  check(engine::sha1Hex("abc") == "a9993e364706816aba3e25717850c26c9cd0d89d", "SHA-1 of abc");
  std::printf("%d passed, %d failed\n", 4 - failed, failed);
  return failed == 0 ? 0 : 1;
}
