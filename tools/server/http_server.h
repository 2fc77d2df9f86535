// tenvra-server's HTTP layer, on libmicrohttpd: a few threads with an event loop each, the
// connection slots of ConnectionTable, and the routes of routes.h.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "connection_table.h"
#include "log_rate.h"
#include "log_sink.h"
#include "routes.h"

namespace server {

struct HttpConfig {
  std::string root;                      // holds DataDownload/TrackData/
  std::string site;                      // web site folder served at "/"; empty: none
  std::vector<std::string> corsOrigins;  // origins whose pages may call this server
  long long version = 0;
  SlotLimits slots;
  int stallTimeoutS = 10;  // an answer the client takes nothing of for this long is dropped
  int threads = 4;
  std::string certPem;  // https when both are given
  std::string keyPem;
  rank::RankService* rankings = nullptr;  // answers the rankings' methods; none: unknown methods
};

class HttpServer {
 public:
  HttpServer(HttpConfig config, LogSink& log, RateLimiter& logRate);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Serves on `listenFd` (which it takes); false when the library would not start.
  bool start(int listenFd);
  // Stops taking connections, lets requests under way finish for up to `grace`, then stops.
  void stop(std::chrono::milliseconds grace);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace server
