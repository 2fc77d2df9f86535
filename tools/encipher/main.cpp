// Enciphers a file with the resource passphrase, for the content build:
//   tenvra-encipher IN OUT
// The passphrase is the build setting; it never appears on a command line.
#include <cstdio>
#include <string>

#include "build_settings.h"
#include "engine/io/cipher.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tenvra-encipher IN OUT\n");
    return 2;
  }
  if (!engine::cipher::encryptFile(argv[1], argv[2], build_settings::kResourcePassphrase)) {
    std::fprintf(stderr, "tenvra-encipher: cannot encipher %s into %s\n", argv[1], argv[2]);
    return 1;
  }
  return 0;
}
