/*
 * Translates key names into play lanes and actions. The current bindings are asked on every call,
 * so a rebind counts from the next lookup. keyDownAction only tells that a key is a lane key;
 * laneForKey gives the lane itself.
 */
#include "play/key_config.h"

#include "play/key_bindings.h"

namespace loom {

std::string_view keyFor(std::string_view entry) {
  return boundKey(entry);
}

std::optional<int> laneForKey(std::string_view key) {
  for (const LaneBinding& b : laneKeyOrder) {
    if (keyFor(b.entry) == key) return b.lane;
  }
  return std::nullopt;
}

KeyAction keyDownAction(std::string_view key, bool simulator) {
  // Outside the simulator escape has to be caught here, ahead of the lookups; in the simulator it
  // falls through to ForceClear below.
  if (key == KEY_PAUSE || (!simulator && key == KEY_FORCE_CLEAR)) return KeyAction::Pause;
  if (laneForKey(key)) return KeyAction::Lane;
  if (key == keyFor("NOTESPEED_FACTOR_UP")) return KeyAction::SpeedFactorUp;
  if (key == keyFor("NOTESPEED_FACTOR_DOWN")) return KeyAction::SpeedFactorDown;
  if (key == keyFor("NOTESPEED_FACTOR_INIT")) return KeyAction::SpeedFactorReset;
  if (simulator && key == KEY_FORCE_CLEAR) return KeyAction::ForceClear;
  if (simulator && key == KEY_FORCE_FAIL) return KeyAction::ForceFail;
  if (simulator && key == keyFor("AUTOPLAY")) return KeyAction::ToggleAutoPlay;
  if (key == keyFor("CLAPSOUND")) return KeyAction::ToggleClapSound;
  if (key == KEY_PRECISE_INPUT) return KeyAction::TogglePreciseInput;
  return KeyAction::None;
}

// Steps are percentage points, not a share of the current factor: 200 goes to 205. The factor
// changes before the text is built, so the message shows the new value.
std::string applySpeedFactorKey(KeyAction action, int& factor) {
  switch (action) {
    case KeyAction::SpeedFactorUp:
      factor += 5;
      return "Speed Factor increased 5% (" + std::to_string(factor) + "%)";
    case KeyAction::SpeedFactorDown:
      factor -= 5;
      return "Speed Factor decreased 5% (" + std::to_string(factor) + "%)";
    case KeyAction::SpeedFactorReset:
      factor = 100;
      return "Speed Factor reset (100%)";
    default:
      return {};
  }
}

}  // namespace loom
