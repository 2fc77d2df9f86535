/*
 * Turns script text into timed events and hands them to an input backend. loadInputScript() reads
 * the file for parseInputScript(), which cuts comments, splits each line into words and has
 * parseWords() check them by verb. The first bad line ends the parse with an error and no events,
 * so a caller gets the whole script or nothing. queueInputScript() then makes one backend call for
 * each event, passing its time on unchanged.
 */
#include "app/input_script.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <sstream>

#include "base/number_text.h"
#include "engine/io/files.h"
#include "engine/log.h"
#include "engine/scripted_input.h"
#include "play/key_config.h"

namespace loom {
namespace {

constexpr std::array<std::string_view, 8> kNavigationKeys{"up",     "down",   "left", "right",
                                                          "return", "escape", "tab",  "space"};

// Writes `out` only on success. The finite test matters for times: a NaN would pass the `e.time <
// 0` check in parseWords().
bool toDouble(const std::string& s, double& out) {
  const auto v = base::parseDecimal(s);
  if (!v || !std::isfinite(*v)) return false;
  out = *v;
  return true;
}

// from_chars stops at the first character it cannot use, so the end test makes "12x" a fault
// instead of 12. A number too large for 64 bits fails through `ec`.
bool toInt(const std::string& s, int64_t& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// Parses one line's words into an event; returns the fault, empty when it is good.
std::string parseWords(const std::vector<std::string>& w, ScriptEvent& e) {
  // w[0] exists because parseInputScript() skips lines without words.
  if (!toDouble(w[0], e.time) || e.time < 0) return "the time must be a number of ms, 0 or more";
  if (w.size() < 2) return "an event is missing after the time";
  const std::string& verb = w[1];
  // Reads two words from `at` on without a bounds check, so each verb must test its word count
  // first: tap has 4 words and reads w[2] and w[3].
  auto point = [&](size_t at) {
    return toDouble(w[at], e.x) && toDouble(w[at + 1], e.y) ? std::string()
                                                            : "X and Y must be numbers";
  };
  auto key = [&](const std::string& name) {
    if (!isScriptKey(name)) return "unknown key name '" + name + "'";
    e.keyName = name;
    return std::string();
  };
  if (verb == "tap") {
    if (w.size() != 4) return "tap takes X Y";
    e.kind = ScriptEvent::Kind::Tap;
    return point(2);
  }
  if (verb == "touch") {
    if (w.size() != 6) return "touch takes ID began|moved|ended|cancelled X Y";
    e.kind = ScriptEvent::Kind::Touch;
    if (!toInt(w[2], e.touchId)) return "the touch ID must be a whole number";
    e.phase = w[3];
    if (e.phase != "began" && e.phase != "moved" && e.phase != "ended" && e.phase != "cancelled")
      return "the touch phase must be began, moved, ended or cancelled";
    return point(4);
  }
  if (verb == "key") {
    if (w.size() != 4) return "key takes NAME down|up";
    e.kind = ScriptEvent::Kind::Key;
    e.phase = w[3];
    if (e.phase != "down" && e.phase != "up") return "the key phase must be down or up";
    return key(w[2]);
  }
  if (verb == "press") {
    if (w.size() != 3) return "press takes NAME";
    e.kind = ScriptEvent::Kind::Press;
    return key(w[2]);
  }
  if (verb == "quit") {
    if (w.size() != 2) return "quit takes nothing more";
    e.kind = ScriptEvent::Kind::Quit;
    return {};
  }
  return "unknown event '" + verb + "' (tap, touch, key, press or quit)";
}

}  // namespace

// Names must match exactly, case included: a navigation key, a key bound in keyConfig, or one of
// the four KEY_ constants.
bool isScriptKey(std::string_view name) {
  for (std::string_view k : kNavigationKeys)
    if (k == name) return true;
  for (const KeyBinding& b : keyConfig)
    if (b.key == name) return true;
  return name == KEY_PAUSE || name == KEY_FORCE_CLEAR || name == KEY_FORCE_FAIL ||
         name == KEY_PRECISE_INPUT;
}

InputScript parseInputScript(std::string_view text, const std::string& source) {
  InputScript script;
  std::istringstream in{std::string(text)};
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines count too, so the number in an error matches the one a text editor
    // shows.
    ++number;
    // Without a '#', find() gives npos and substr() takes the whole line. A '#' also cuts inside a
    // word: "100 tap 5 6#x" leaves four words.
    std::string body = line.substr(0, line.find('#'));
    std::istringstream words(body);
    std::vector<std::string> w;
    // The stream skips '\r' as white space, so files with CRLF line ends parse as well; the '\r'
    // is removed below only to keep it out of the error text.
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    ScriptEvent e;
    std::string fault = parseWords(w, e);
    if (!fault.empty()) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      script.error =
          source + ":" + std::to_string(number) + ": " + fault + ": " + engine::quoted(line, 200);
      script.events.clear();
      return script;
    }
    script.events.push_back(std::move(e));
  }
  return script;
}

InputScript loadInputScript(const std::string& path) {
  // Read as every file is: a FIFO, a device or a huge file is refused at once.
  const std::optional<std::string> text = engine::files::readFile(path, kMaxInputScriptBytes);
  // The message turns the byte limit back into megabytes: 16u << 20 shifted right by 20 is 16.
  if (!text)
    return {{},
            path + ": cannot be read (missing, not a regular file, or larger than " +
                std::to_string(kMaxInputScriptBytes >> 20) + " MB)"};
  return parseInputScript(*text, path);
}

// Events go out in script order; nothing here sorts them by time.
void queueInputScript(engine::ScriptedInput& backend, const std::vector<ScriptEvent>& events) {
  for (const ScriptEvent& e : events) {
    switch (e.kind) {
      case ScriptEvent::Kind::Tap:
        backend.tap(e.time, e.x, e.y);
        break;
      case ScriptEvent::Kind::Touch:
        backend.touch(e.time, e.touchId, e.phase, e.x, e.y);
        break;
      case ScriptEvent::Kind::Key:
        backend.key(e.time, e.keyName, e.phase);
        break;
      case ScriptEvent::Kind::Press:
        backend.pressKey(e.time, e.keyName);
        break;
      case ScriptEvent::Kind::Quit:
        backend.requestQuit(e.time);
        break;
    }
  }
}

}  // namespace loom
