// Reading the game's `--dump-texts` file: one "X Y TEXT" line per visible text.
#pragma once

#include <sstream>
#include <string>

namespace loom::test {

// The y of the first visible text that reads exactly `text`, or -1.
inline int yOf(const std::string& dump, const std::string& text) {
  std::istringstream in(dump);
  int x = 0, y = 0;
  std::string rest;
  while (in >> x >> y && std::getline(in, rest))
    if (rest.substr(1) == text) return y;
  return -1;
}

}  // namespace loom::test
