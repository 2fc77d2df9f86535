// Keyboard bindings of the play (desktop builds) and how a key event becomes a play action.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace loom {

struct KeyBinding {
  std::string_view entry;  // action name, e.g. "LANE_1"
  std::string_view key;    // key name as key events report it
};

// The lane keys lie as the field draws the lanes, left to right: s d f | j k l play lane 1, the
// left stream, lane 2 | lane 3, the right stream, lane 4 (each stream runs inside its pair).
inline constexpr std::array<KeyBinding, 15> keyConfig{{
    {"LANE_1", "s"},
    {"LANE_2", "f"},
    {"STREAM_1", "d"},
    {"LANE_3", "j"},
    {"LANE_4", "l"},
    {"STREAM_2", "k"},
    {"GATE", "space"},
    {"AUTOPLAY", "f2"},
    {"DEBUGMODE", "f3"},
    {"CLAPSOUND", "f4"},
    {"NOTESPEED_UP", "f5"},
    {"NOTESPEED_DOWN", "f6"},
    {"NOTESPEED_FACTOR_UP", "1"},
    {"NOTESPEED_FACTOR_DOWN", "2"},
    {"NOTESPEED_FACTOR_INIT", "3"},
}};

// The lane entries in the order a key is looked up, with the play lane each one presses.
struct LaneBinding {
  std::string_view entry;
  int lane;
};
inline constexpr std::array<LaneBinding, 7> laneKeyOrder{{
    {"STREAM_1", 5},
    {"LANE_1", 1},
    {"LANE_2", 2},
    {"LANE_3", 3},
    {"LANE_4", 4},
    {"STREAM_2", 6},
    {"GATE", 7},
}};

// Keys the play handles that are not in the table. In a player's build "escape" pauses like "q";
// the forced ends and the autoplay toggle belong to the development simulator.
inline constexpr std::string_view KEY_PAUSE = "q";
inline constexpr std::string_view KEY_FORCE_CLEAR = "escape";
inline constexpr std::string_view KEY_FORCE_FAIL = "f10";
// Toggles the setting "preciseInput": presses judged at the time the device saw them.
inline constexpr std::string_view KEY_PRECISE_INPUT = "f7";

// Default key of an entry of keyConfig; empty when the entry is unknown.
constexpr std::string_view defaultKeyFor(std::string_view entry) {
  for (const KeyBinding& b : keyConfig) {
    if (b.entry == entry) return b.key;
  }
  return {};
}

// Key bound to an entry now (the player's key file, else keyConfig); empty when unknown.
std::string_view keyFor(std::string_view entry);

// Play lane (1..7) a key presses or releases, looked up in laneKeyOrder.
std::optional<int> laneForKey(std::string_view key);

enum class KeyAction {
  None,
  Pause,
  Lane,
  SpeedFactorUp,
  SpeedFactorDown,
  SpeedFactorReset,
  ForceClear,
  ForceFail,
  ToggleAutoPlay,
  ToggleClapSound,
  TogglePreciseInput,
};

// What a key going down does in the play, tried in the play's order: pause, the lanes, the
// speed-factor keys with the forced ends, then the setting toggles. A key has one action at most.
// Outside the simulator "escape" pauses, and the forced ends and the autoplay toggle do nothing.
KeyAction keyDownAction(std::string_view key, bool simulator);

// Applies a speed-factor action to the play's factor (percent, no limits) and returns the
// console line it logs. Other actions leave the factor alone and return an empty line.
std::string applySpeedFactorKey(KeyAction action, int& factor);

}  // namespace loom
