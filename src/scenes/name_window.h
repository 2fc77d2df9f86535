// The player name window, opened from music select's option menu: typed on a keyboard
// (letters, digits, space, backspace, Return saves) or picked among a few suggested names by
// touch. The server judges the name; its refusal is shown in the player's language.
#pragma once

#include <string>

#include "scenes/option_window.h"

namespace loom::nameWindow {

inline constexpr size_t kMaxTyped = 16;  // characters the field takes

// The typed name after one key: a letter, digit or space appended while there is room,
// backspace taking the last character; other keys leave it as it is.
std::string typed(const std::string& name, const std::string& keyName);

// The text key of a refusal's message for its server code.
std::string refusalKey(const std::string& code);

OptionWindowPtr render(int sceneDepth);

}  // namespace loom::nameWindow
