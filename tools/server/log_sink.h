// Where sendLog lines go: stdout, and a file when one is named. A line goes to the file with one
// appending write of its own, taking no lock, so the answer can tell whether it was stored; for
// stdout a request thread only queues it, and one writer thread writes, so a reader that stops
// reading the pipe never holds a request.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace server {

class LogSink {
 public:
  // `maxQueued`: lines waiting for the writer; past it new lines are refused.
  explicit LogSink(std::string file, std::size_t maxQueued = 10000);
  ~LogSink();  // writes what is queued, then stops
  LogSink(const LogSink&) = delete;
  LogSink& operator=(const LogSink&) = delete;

  // One line (time-stamped, escaped). False when the file could not take it, or, without a
  // file, when the stdout queue is full.
  bool append(std::string_view text);

 private:
  void run();

  std::string file_;
  int fileFd_ = -1;
  std::size_t maxQueued_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> queue_;
  bool stopping_ = false;
  std::thread writer_;
};

// One log line per request: control characters, "\", the Unicode line and paragraph separators
// and the bidi controls are written as escapes; bytes that are not UTF-8 as \xNN.
std::string oneLine(std::string_view text);

}  // namespace server
