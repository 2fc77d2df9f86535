// Command line of tenvra-server.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace server {

struct Options {
  std::string address = "127.0.0.1";
  int port = 3983;   // 0 picks a free port (printed on start)
  std::string root;  // content root holding DataDownload/TrackData/...
  long long version = 0;
  std::string logFile;  // empty: log lines go to stdout only
  std::string certFile;
  std::string keyFile;
  int maxConnections = 1024;      // open at once; past it idle ones are closed, then 503
  int maxPerClient = 256;         // open at once from one address; past it a 503
  int requestTimeoutMs = 10000;   // a request must arrive whole within this
  int connectionLifeMs = 120000;  // no request starts on a connection older than this
  int threads = 4;
  long long logFileBytes = 64ll << 20;  // then the log file is rotated
  int logLinesPerSecond = 5;            // from one address, with a burst of 60
  std::string site;                     // web site folder served at "/"
  std::vector<std::string> corsOrigins;
  // Where players and verified plays are kept: a SQLite file, or a postgresql:// URI.
  std::string database = "tenvra-rankings.sqlite";
  bool rankings = true;
  long long submitsPerPlayer = 10;   // a minute
  long long submitsPerAddress = 60;  // a minute: a school or a carrier's NAT shares one
  bool help = false;
};

struct ParseResult {
  std::optional<Options> options;
  std::string error;
};

ParseResult parseOptions(const std::vector<std::string>& args);
std::string usage();

}  // namespace server
