// Where sendLog lines go: stdout, and a file when one is named. A line goes to the file with one
// appending write of its own, so the answer can tell whether it was stored; the file is rotated
// when it reaches its bound (one older copy kept as FILE.1), so the log cannot fill the disk. For
// stdout a request thread only queues the line, and one writer thread writes, so a reader that
// stops reading the pipe never holds a request; the queue is bounded in bytes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace server {

class LogSink {
 public:
  struct Limits {
    std::uint64_t fileBytes = 64ull << 20;  // then the file is rotated
    std::size_t queuedBytes = 1 << 20;      // waiting for stdout; past it lines skip stdout
  };
  LogSink(std::string file, Limits limits);
  explicit LogSink(std::string file) : LogSink(std::move(file), Limits{}) {}
  ~LogSink();  // writes what is queued, then stops
  LogSink(const LogSink&) = delete;
  LogSink& operator=(const LogSink&) = delete;

  // One line (time-stamped, escaped). False when the file could not take it, or, without a
  // file, when the stdout queue is full.
  bool append(std::string_view text);
  // Why the named file cannot be used (not a regular file, cannot be opened); empty when fine.
  const std::string& fileError() const { return fileError_; }

 private:
  void run();
  bool writeToFile(const std::string& line);

  std::string file_;
  Limits limits_;
  std::string fileError_;
  std::mutex fileMutex_;
  int fileFd_ = -1;
  std::uint64_t fileSize_ = 0;
  std::mutex mutex_;
  std::size_t queuedBytes_ = 0;
  std::condition_variable wake_;
  std::deque<std::string> queue_;
  bool stopping_ = false;
  std::thread writer_;
};

// One log line per request: control characters, "\", the Unicode line and paragraph separators
// and the bidi controls are written as escapes; bytes that are not UTF-8 as \xNN.
std::string oneLine(std::string_view text);

}  // namespace server
