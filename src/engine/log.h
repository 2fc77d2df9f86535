// The game's console: plain lines without levels. Tests capture them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Writes one line to the console (stdout) and to every capture.
void log(std::string_view line);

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
