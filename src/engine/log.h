// The game's console: plain lines without levels. Tests capture them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Writes one line to the console (stdout) and to every capture.
void log(std::string_view line);

// Outside text (a line of a player's file, a server's answer) as it may go into a log line: at
// most `maxChars` of it, every byte that is not printable ASCII written as \xNN, and "..." with
// the whole length when it was cut. A line break or escape sequence in it cannot forge lines.
std::string quoted(std::string_view text, std::size_t maxChars = 80);

// Captures every line logged while it lives (tests). Captures nest.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  bool contains(std::string_view line) const;
  // Silences the console while capturing (the default keeps test output readable).
  static void setQuiet(bool quiet);

 private:
  std::vector<std::string> lines_;
  friend void log(std::string_view line);
};

}  // namespace engine
