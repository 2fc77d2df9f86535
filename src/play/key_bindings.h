// The play's keys as the player rebinds them: a plain text file in the documents directory,
// one "ENTRY = key" a line over the defaults of keyConfig.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "play/key_config.h"

namespace loom {

inline constexpr std::string_view kKeyBindingsFile = "keys.txt";

using KeyTable = std::array<std::string, keyConfig.size()>;  // in keyConfig's order

struct ParsedKeyBindings {
  KeyTable keys;
  std::vector<std::string> ignored;  // one message per line left out
};

// The defaults with the file's lines applied. Blank lines and lines starting with "#" are
// skipped. A line is left out when it has no "=", names no entry of keyConfig, has no key,
// takes a key the play keeps for itself ("q", "escape", "f10"), or gives a key that another
// entry ends up with too. Key names are SDL's ("left shift", "keypad 1"), in lower case.
ParsedKeyBindings parseKeyBindings(std::string_view text);

// Reads the file (none: the defaults), logs each line left out and makes the result current.
void loadKeyBindings();
void setKeyBindings(const KeyTable& keys);
std::string_view boundKey(std::string_view entry);  // empty when the entry is unknown

}  // namespace loom
