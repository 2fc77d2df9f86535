/*
 * Sends each log line to the live captures and to stdout, and escapes outside text for logging.
 * The capture list and the quiet flag are shared statics without a lock.
 */
#include "engine/log.h"

#include <algorithm>
#include <cstdio>

namespace engine {
namespace {
std::vector<LogCapture*>& captures() {
  static std::vector<LogCapture*> list;
  return list;
}
bool& quiet() {
  static bool q = false;
  return q;
}
}  // namespace

void log(std::string_view line) {
  for (LogCapture* c : captures()) c->lines_.emplace_back(line);
  // Quiet takes effect just while a capture lives.
  if (!(quiet() && !captures().empty())) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
}

std::string quoted(std::string_view text, std::size_t maxChars) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  std::size_t used = 0;
  for (; used < text.size(); ++used) {
    const auto c = static_cast<unsigned char>(text[used]);
    const bool plain = c >= 0x20 && c < 0x7f && c != '\\';
    // An escape takes four characters and is not split: with 78 of 80 used, a line break ends the
    // copy. The cut note comes on top of the limit.
    if (out.size() + (plain ? 1 : 4) > maxChars) break;
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  if (used < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

LogCapture::LogCapture() {
  captures().push_back(this);
}
LogCapture::~LogCapture() {
  std::erase(captures(), this);
}
bool LogCapture::contains(std::string_view line) const {
  return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}
void LogCapture::setQuiet(bool q) {
  quiet() = q;
}

}  // namespace engine
