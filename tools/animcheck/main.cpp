// loom-animcheck [--stamp STAMP] FILE...: parses each keyframe animation as the game does;
// prints the file and line of every one that fails and exits 1 if any failed. On failure the
// build's stamp is removed, so the next build draws and checks again.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/anim_data.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: loom-animcheck DATA_ANIM...\n");
    return 2;
  }
  int first = 1;
  std::string stamp;
  if (std::string(argv[1]) == "--stamp" && argc > 2) {
    stamp = argv[2];
    first = 3;
  }
  int failed = 0;
  for (int i = first; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot read\n", argv[i]);
      ++failed;
      continue;
    }
    const std::string text(std::istreambuf_iterator<char>(in), {});
    const loom::anim::ParseResult parsed = loom::anim::parse(text);
    if (!parsed) {
      std::fprintf(stderr, "%s %s\n", argv[i], parsed.error.c_str());
      ++failed;
    }
  }
  if (failed == 0) return 0;
  std::error_code ec;
  if (!stamp.empty()) std::filesystem::remove(stamp, ec);
  return 1;
}
