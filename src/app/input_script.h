// `--inputs FILE`: a script of input played into the game, one event a line, at times in
// milliseconds of the engine's clock since start:
//   T tap X Y                                   (began, ended a frame later; logical units)
//   T touch ID began|moved|ended|cancelled X Y
//   T key NAME down|up
//   T press NAME                                (down, up a frame later)
//   T quit
// `#` starts a comment; blank lines are skipped. Key names are those of the play's key table
// plus the navigation keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class ScriptedInput;
}

namespace loom {

struct ScriptEvent {
  enum class Kind { Tap, Touch, Key, Press, Quit };
  double time = 0;
  Kind kind = Kind::Quit;
  int64_t touchId = 1;
  std::string phase;    // touch or key phase
  std::string keyName;  // key and press
  double x = 0, y = 0;
};

struct InputScript {
  std::vector<ScriptEvent> events;
  std::string error;  // "FILE:LINE: what is wrong: the line" on the first bad line
  bool ok() const { return error.empty(); }
};

// Whether a script may name this key.
bool isScriptKey(std::string_view name);

// Reads a script; `source` names it in the error.
InputScript parseInputScript(std::string_view text, const std::string& source);
// The file at `path`, read with a bound like every other file (a FIFO or device is refused).
inline constexpr std::size_t kMaxInputScriptBytes = 16u << 20;
InputScript loadInputScript(const std::string& path);

// Queues every event of the script on a backend (headless, or the window's SDL queue).
void queueInputScript(engine::ScriptedInput& backend, const std::vector<ScriptEvent>& events);

}  // namespace loom
