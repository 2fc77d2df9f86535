// What tenvra-server answers, apart from the sockets: the two game methods and the file tree.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "log_sink.h"

namespace server {

struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
};

// A JSON error answer: {"error": message}.
Reply errorReply(int status, const std::string& message);

// The body of a POST to "/": {"method": "getVersion"} or {"method": "sendLog", "log": TEXT}.
Reply answerMethod(std::string_view body, long long version, LogSink& log);

// A file to be streamed from the track tree.
struct TrackFile {
  std::string path;  // canonical
  std::string contentType;
};

// GET "/DataDownload/TrackData/" + `relative` (already URL-decoded) from `root`: the file, or the
// error to answer. Nothing outside root/DataDownload/TrackData is served, whether reached by
// ".." or by a symbolic link.
std::variant<TrackFile, Reply> findTrackFile(const std::string& root, std::string_view relative);

}  // namespace server
