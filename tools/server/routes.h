// What tenvra-server answers, apart from the sockets: the two game methods and the file tree.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace server {

struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
};

// Where sendLog lines go: stdout, and a file when one is named. Safe from several threads.
class LogSink {
 public:
  explicit LogSink(std::string file) : file_(std::move(file)) {}
  bool append(std::string_view text);

 private:
  std::mutex mutex_;
  std::string file_;
};

// The body of a POST to "/": {"method": "getVersion"} or {"method": "sendLog", "log": TEXT}.
Reply answerMethod(std::string_view body, long long version, LogSink& log);

// GET "/DataDownload/TrackData/" + `relative` (already URL-decoded) from `root`. Nothing outside
// root/DataDownload/TrackData is served, whether reached by ".." or by a symbolic link.
Reply serveTrackFile(const std::string& root, std::string_view relative);

// One log line per request: control characters are written as escapes.
std::string oneLine(std::string_view text);

}  // namespace server
