// tenvra-server: answers the game's POST methods at "/" and serves the track files under
// "/DataDownload/TrackData/" from a content root (and, when asked, a web site at "/"). Plain
// http unless given a certificate.
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "http_server.h"
#include "options.h"
#include "rank_service.h"
#include "replay_verifier.h"

namespace {

// The listening socket, or -1; `port` is updated to the one bound.
int listenOn(const std::string& address, int& port) {
  addrinfo hints{};
  hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> guard(found, freeaddrinfo);
  const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd, 1024) != 0) {
    ::close(fd);
    return -1;
  }
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
  port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                           : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  return fd;
}

bool readText(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream text;
  text << in.rdbuf();
  out = text.str();
  return !out.empty();
}

// Every slot is a descriptor: take all the system allows.
void raiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const server::ParseResult parsed = server::parseOptions({argv + 1, argv + argc});
  if (!parsed.options) {
    std::cerr << "tenvra-server: " << parsed.error << "\n" << server::usage();
    return 2;
  }
  const server::Options& options = *parsed.options;
  if (options.help) {
    std::cout << server::usage();
    return 0;
  }

  // Blocked before any thread starts, so every thread inherits the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  raiseDescriptorLimit();

  server::HttpConfig config;
  config.root = options.root;
  config.site = options.site;
  config.corsOrigins = options.corsOrigins;
  config.version = options.version;
  config.slots.maxTotal = options.maxConnections;
  config.slots.maxPerAddress = options.maxPerClient;
  config.slots.requestTimeout = std::chrono::milliseconds(options.requestTimeoutMs);
  config.slots.life = std::chrono::milliseconds(options.connectionLifeMs);
  config.threads = options.threads;
  const bool tls = !options.certFile.empty();
  if (tls &&
      (!readText(options.certFile, config.certPem) || !readText(options.keyFile, config.keyPem))) {
    std::cerr << "tenvra-server: cannot read the certificate or key\n";
    return 1;
  }

  server::LogSink log(options.logFile,
                      {static_cast<std::uint64_t>(options.logFileBytes), std::size_t{1} << 20});
  if (!log.fileError().empty()) {
    std::cerr << "tenvra-server: " << log.fileError() << "\n";
    return 1;
  }
  server::RateLimiter logRate(options.logLinesPerSecond, 60);

  // The store is opened once here, so a database that cannot be reached stops the start with
  // a reason rather than failing every request.
  std::unique_ptr<rank::StorePool> stores;
  std::unique_ptr<rank::RankService> rankings;
  if (options.rankings) {
    try {
      stores = std::make_unique<rank::StorePool>(
          [where = options.database] { return rank::openStore(where); });
      auto first = stores->lease();  // migrates, and stays in the pool when given back
    } catch (const std::exception& e) {
      std::cerr << "tenvra-server: " << e.what() << "\n";
      return 1;
    }
    rankings = std::make_unique<rank::RankService>(
        *stores, rank::replayVerifier(options.root),
        rank::RankLimits{.perPlayer = options.submitsPerPlayer,
                         .perAddress = options.submitsPerAddress},
        [] {
          return std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
              .count();
        });
    config.rankings = rankings.get();
  }

  int port = options.port;
  const int listener = listenOn(options.address, port);
  if (listener < 0) {
    std::cerr << "tenvra-server: cannot listen on " << options.address << ":" << options.port
              << "\n";
    return 1;
  }
  server::HttpServer http(config, log, logRate);
  if (!http.start(listener)) {
    std::cerr << "tenvra-server: cannot start serving" << (tls ? " (certificate or key?)" : "")
              << "\n";
    ::close(listener);
    return 1;
  }

  const bool v6 = options.address.find(':') != std::string::npos;
  std::cout << "listening on " << (tls ? "https://" : "http://") << (v6 ? "[" : "")
            << options.address << (v6 ? "]" : "") << ":" << port << std::endl;

  // No signal handler touches the server: this thread waits for the signal itself.
  int received = 0;
  while (sigwait(&signals, &received) != 0) {
  }
  http.stop(std::chrono::seconds(5));
  std::cout << "stopped" << std::endl;
  return 0;
}
