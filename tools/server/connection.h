// Serving one connection: request after request (keep-alive) until the client is done, a
// request misses its deadline, or the server stops.
#pragma once

#include <atomic>
#include <string>

#include "log_sink.h"
#include "stream.h"

namespace server {

struct ServeConfig {
  std::string root;
  long long version = 0;
  int requestTimeoutMs = 10000;  // from waiting for a request to having all of it
  int stallTimeoutMs = 10000;    // an answer the client takes nothing of for this long is dropped
  LogSink* log = nullptr;
};

void serveConnection(Stream& stream, const ServeConfig& config, const std::atomic<bool>& stopping);

// The whole answer for a refused connection, sent before closing it.
std::string busyAnswer(const std::string& why);

}  // namespace server
