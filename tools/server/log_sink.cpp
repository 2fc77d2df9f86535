#include "log_sink.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace server {
namespace {

std::string timestamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// A descriptor of stdout of its own, not blocking, so that even the writer thread can give up
// on a reader that has stopped (at shutdown). /proc gives a new open file description; it
// appends, so a stdout redirected to a file (`>` or `>>`) keeps what is there. fd 1 itself is
// made to append too, for the start and stop lines written through it.
int openStdout() {
  struct stat st {};
  const bool known = ::fstat(STDOUT_FILENO, &st) == 0;
  if (known && S_ISREG(st.st_mode))
    ::fcntl(STDOUT_FILENO, F_SETFL, ::fcntl(STDOUT_FILENO, F_GETFL) | O_APPEND);
  // A socket (journald's) cannot be opened again; it is made not to block instead.
  if (known && S_ISSOCK(st.st_mode)) {
    ::fcntl(STDOUT_FILENO, F_SETFL, ::fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
    return STDOUT_FILENO;
  }
  const int fd = ::open("/proc/self/fd/1", O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
  return fd >= 0 ? fd : STDOUT_FILENO;
}

// Opens the log file to append, never waiting (a FIFO without a reader would hold the start).
int openLogFile(const std::string& path, std::uint64_t& size, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) {
    error = std::string("cannot open the log file ") + path + ": " + std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = "the log file " + path + " is not a regular file";
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  size = static_cast<std::uint64_t>(st.st_size);
  return fd;
}

enum class Written { All, Stalled, Failed };

// Writes from the front of `data`, consuming what went out.
Written writeOut(int fd, std::string_view& data, int stallMs) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Written::Failed;
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, stallMs) <= 0) return Written::Stalled;
  }
  return Written::All;
}

// Code points that would end a line or reorder the text around them on a terminal or viewer.
bool needsEscape(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) || cp == 0x2028 || cp == 0x2029 ||
         (cp >= 0x202a && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0x200e ||
         cp == 0x200f || cp == 0x061c;
}

// Length of the UTF-8 sequence at `s` and its code point; 0 when it is not well-formed.
std::size_t decodeUtf8(std::string_view s, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t len = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xe0) == 0xc0) {
    len = 2, cp = b0 & 0x1f, min = 0x80;
  } else if ((b0 & 0xf0) == 0xe0) {
    len = 3, cp = b0 & 0x0f, min = 0x800;
  } else if ((b0 & 0xf8) == 0xf0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < len) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3f);
  }
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  return len;
}

}  // namespace

std::string oneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t cp = 0;
    const std::size_t len = decodeUtf8(text, cp);
    char esc[16];
    if (len == 0) {
      std::snprintf(esc, sizeof esc, "\\x%02x", static_cast<unsigned char>(text[0]));
      out += esc;
      text.remove_prefix(1);
      continue;
    }
    if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\\') {
      out += "\\\\";
    } else if (needsEscape(cp)) {
      if (cp < 0x80)
        std::snprintf(esc, sizeof esc, "\\x%02x", static_cast<unsigned>(cp));
      else
        std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(cp));
      out += esc;
    } else {
      out.append(text.substr(0, len));
    }
    text.remove_prefix(len);
  }
  return out;
}

LogSink::LogSink(std::string file, Limits limits) : file_(std::move(file)), limits_(limits) {
  if (!file_.empty()) fileFd_ = openLogFile(file_, fileSize_, fileError_);
  writer_ = std::thread([this] { run(); });
}

LogSink::~LogSink() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  writer_.join();
  if (fileFd_ >= 0) ::close(fileFd_);
}

bool LogSink::writeToFile(const std::string& line) {
  std::lock_guard<std::mutex> lock(fileMutex_);
  if (fileFd_ < 0) return false;
  if (fileSize_ > 0 && fileSize_ + line.size() > limits_.fileBytes) {
    // Rotate: the full file becomes FILE.1 (the one before it is dropped), a new one starts.
    const std::string older = file_ + ".1";
    std::uint64_t size = 0;
    std::string error;
    if (::rename(file_.c_str(), older.c_str()) == 0) {
      const int fd = openLogFile(file_, size, error);
      if (fd >= 0) {
        ::close(fileFd_);
        fileFd_ = fd;
        fileSize_ = size;
      }
    }
    // Could not rotate: refuse the line rather than grow past the bound.
    if (fileSize_ + line.size() > limits_.fileBytes) return false;
  }
  if (::write(fileFd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
  fileSize_ += line.size();
  return true;
}

bool LogSink::append(std::string_view text) {
  std::string line = timestamp() + " " + oneLine(text) + "\n";
  const bool stored = file_.empty() || writeToFile(line);
  bool queued = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queuedBytes_ + line.size() <= limits_.queuedBytes) {
      queuedBytes_ += line.size();
      queue_.push_back(std::move(line));
      queued = true;
    }
  }
  if (queued) wake_.notify_one();
  return file_.empty() ? queued : stored;
}

void LogSink::run() {
  const int out = openStdout();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty() && stopping_) break;
    std::deque<std::string> batch;
    batch.swap(queue_);
    queuedBytes_ = 0;
    lock.unlock();
    std::string text;
    for (const std::string& line : batch) text += line;
    // While running, wait for the reader as long as it takes; when stopping, a little.
    std::string_view rest = text;
    while (writeOut(out, rest, 1000) == Written::Stalled) {
      lock.lock();
      const bool giveUp = stopping_;
      lock.unlock();
      if (giveUp) break;
    }
    lock.lock();
  }
  if (out != STDOUT_FILENO) ::close(out);
}

}  // namespace server
