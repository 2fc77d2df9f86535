// tenvra-server: answers the game's POST methods at "/" and serves the track files under
// "/DataDownload/TrackData/" from a content root. Plain http unless given a certificate.
//
// A thread per connection, but every connection is bounded: in number (in all and per client
// address), in the time a request may take to arrive, and in how long an answer may stall.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "connection.h"
#include "connection_limits.h"
#include "options.h"
#include "stream.h"

namespace {

struct TlsContext {
  SSL_CTX* ctx = nullptr;
  ~TlsContext() {
    if (ctx) SSL_CTX_free(ctx);
  }
};

bool setUpTls(TlsContext& tls, const server::Options& options) {
  tls.ctx = SSL_CTX_new(TLS_server_method());
  if (!tls.ctx) return false;
  SSL_CTX_set_min_proto_version(tls.ctx, TLS1_2_VERSION);
  return SSL_CTX_use_certificate_chain_file(tls.ctx, options.certFile.c_str()) == 1 &&
         SSL_CTX_use_PrivateKey_file(tls.ctx, options.keyFile.c_str(), SSL_FILETYPE_PEM) == 1 &&
         SSL_CTX_check_private_key(tls.ctx) == 1;
}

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

std::string peerAddress(const sockaddr_storage& peer) {
  char text[INET6_ADDRSTRLEN] = {};
  if (peer.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_addr, text,
              sizeof text);
  else
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&peer)->sin_addr, text, sizeof text);
  return text;
}

struct Shared {
  Shared(server::ServeConfig c, int maxTotal, int maxPerClient, SSL_CTX* t)
      : config(std::move(c)), limits(maxTotal, maxPerClient), tls(t) {}
  server::ServeConfig config;
  server::ConnectionLimits limits;
  SSL_CTX* tls = nullptr;
  std::atomic<bool> stopping{false};
};

struct Job {
  Shared* shared;
  int fd;
  std::string address;
};

void* runConnection(void* arg) {
  std::unique_ptr<Job> job(static_cast<Job*>(arg));
  Shared& s = *job->shared;
  {
    server::Stream stream(job->fd, s.tls);
    const auto deadline =
        server::Clock::now() + std::chrono::milliseconds(s.config.requestTimeoutMs);
    if (stream.handshake(deadline)) server::serveConnection(stream, s.config, s.stopping);
    // Before the descriptor closes, so a shutdown never reaches a reused number.
    s.limits.release(job->address, job->fd);
  }
  return nullptr;
}

// Small stacks: a connection needs little, and there may be a thousand of them.
bool startThread(Job* job) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const bool ok = pthread_create(&thread, &attr, runConnection, job) == 0;
  pthread_attr_destroy(&attr);
  return ok;
}

// Refused connections, answered and half closed, wait here a moment before they are closed:
// closing while the client's request is still arriving would reset the connection and lose the
// answer on its way. Bounded, and never waited on.
class Lingering {
 public:
  void add(int fd) {
    if (open_.size() >= kMax) {
      ::close(fd);
      return;
    }
    open_.push_back({fd, server::Clock::now() + std::chrono::seconds(1)});
  }
  bool empty() const { return open_.empty(); }
  // Reads what arrived; closes those the client has closed, or that waited long enough.
  void sweep() {
    const auto now = server::Clock::now();
    for (std::size_t i = 0; i < open_.size();) {
      char buf[4096];
      ssize_t n;
      while ((n = ::recv(open_[i].fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) {
      }
      const bool finished = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
      if (finished || now >= open_[i].until) {
        ::close(open_[i].fd);
        open_[i] = open_.back();
        open_.pop_back();
      } else {
        ++i;
      }
    }
  }
  ~Lingering() {
    for (const Entry& e : open_) ::close(e.fd);
  }

 private:
  static constexpr std::size_t kMax = 1024;
  struct Entry {
    int fd;
    server::Clock::time_point until;
  };
  std::vector<Entry> open_;
};

void refuse(int fd, bool tls, const std::string& why, Lingering& lingering) {
  // A TLS client cannot read a plain answer, so it is just closed.
  if (tls) {
    ::close(fd);
    return;
  }
  const std::string answer = server::busyAnswer(why);
  [[maybe_unused]] auto n = ::send(fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  lingering.add(fd);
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

  const bool tls = !options.certFile.empty();
  TlsContext tlsContext;
  if (tls && !setUpTls(tlsContext, options)) {
    std::cerr << "tenvra-server: cannot use the certificate or key\n";
    return 1;
  }

  int port = options.port;
  const int listener = listenOn(options.address, port);
  if (listener < 0) {
    std::cerr << "tenvra-server: cannot listen on " << options.address << ":" << options.port
              << "\n";
    return 1;
  }

  server::LogSink log(options.logFile);
  auto shared = std::make_unique<Shared>(
      server::ServeConfig{options.root, options.version, options.requestTimeoutMs, 10000, &log},
      options.maxConnections, options.maxPerClient, tlsContext.ctx);

  const bool v6 = options.address.find(':') != std::string::npos;
  std::cout << "listening on " << (tls ? "https://" : "http://") << (v6 ? "[" : "")
            << options.address << (v6 ? "]" : "") << ":" << port << std::endl;

  // Waits for SIGINT or SIGTERM on its own thread; no signal handler touches the server.
  std::thread stopper([&shared, signals] {
    const timespec tick{0, 200'000'000};
    while (!shared->stopping) {
      if (sigtimedwait(&signals, nullptr, &tick) > 0) shared->stopping = true;
    }
  });

  Lingering lingering;
  while (!shared->stopping) {
    pollfd p{listener, POLLIN, 0};
    const int ready = ::poll(&p, 1, lingering.empty() ? 200 : 20);
    lingering.sweep();
    if (ready <= 0) continue;
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors: back off a moment instead of spinning.
      if (errno == EMFILE || errno == ENFILE) ::usleep(50'000);
      continue;
    }
    const std::string address = peerAddress(peer);
    const std::string refusal = shared->limits.admit(address, fd);
    if (!refusal.empty()) {
      refuse(fd, tls, refusal, lingering);
      continue;
    }
    auto* job = new Job{shared.get(), fd, address};
    if (!startThread(job)) {
      shared->limits.release(address, fd);
      refuse(fd, tls, "cannot take more connections", lingering);
      delete job;
    }
  }
  ::close(listener);
  stopper.join();
  shared->limits.closeAll(std::chrono::seconds(5));
  std::cout << "stopped" << std::endl;
  return 0;
}
