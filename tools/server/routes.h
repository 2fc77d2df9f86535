// What tenvra-server answers, apart from the sockets: the POST methods, the track tree and the
// optional web site.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "log_rate.h"
#include "log_sink.h"

namespace rank {
class RankService;
}

namespace server {

struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
};

// A JSON error answer: {"error": message}.
Reply errorReply(int status, const std::string& message);

// What a POST method may use besides its request.
struct MethodContext {
  long long version = 0;
  LogSink& log;
  RateLimiter& logRate;
  std::string address;                    // of the client
  rank::RankService* rankings = nullptr;  // the rankings' methods, when the server keeps them
};

// The body of a POST to "/": a JSON object whose "method" names the operation.
Reply answerMethod(std::string_view body, MethodContext& context);

// A file to be streamed.
struct StaticFile {
  std::string path;  // canonical
  std::string contentType;
  bool gzip = false;  // the precompressed copy, to be sent with Content-Encoding: gzip
};

// GET "/DataDownload/TrackData/" + `relative` (already URL-decoded) from `root`: the file, or the
// error to answer. Only the three kinds of track file are served (NAME.ogg, NAME/jacket.jpg,
// NAME/NN.bms), and nothing outside root/DataDownload/TrackData, whether reached by ".." or by
// a symbolic link.
std::variant<StaticFile, Reply> findTrackFile(const std::string& root, std::string_view relative);

// GET `path` (URL-decoded, starting with "/") from the web site folder `site`: a folder's
// index.html, files of the web's own types only, no hidden files, nothing outside the folder.
// With `acceptsGzip` a FILE.gz beside FILE is preferred.
std::variant<StaticFile, Reply> findSiteFile(const std::string& site, std::string_view path,
                                             bool acceptsGzip);

}  // namespace server
