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
  if (!(quiet() && !captures().empty())) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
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
