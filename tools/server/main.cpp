// tenvra-server: answers the game's POST methods at "/" and serves the track files under
// "/DataDownload/TrackData/" from a content root. Plain http unless given a certificate.
#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <iostream>
#include <memory>
#include <thread>

#include "options.h"
#include "routes.h"

namespace {

void send(httplib::Response& res, const server::Reply& reply) {
  res.status = reply.status;
  res.set_content(reply.body, reply.contentType.c_str());
}

// Waits for SIGINT or SIGTERM on its own thread and stops the server from there, so no signal
// handler has to touch the server.
class StopOnSignal {
 public:
  StopOnSignal(httplib::Server& server, const sigset_t& signals)
      : thread_([this, &server, signals] {
          const timespec tick{0, 200'000'000};
          while (!done_) {
            if (sigtimedwait(&signals, nullptr, &tick) > 0) {
              server.stop();
              return;
            }
          }
        }) {}
  ~StopOnSignal() {
    done_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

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
  std::unique_ptr<httplib::Server> server;
  if (tls) {
    auto secure =
        std::make_unique<httplib::SSLServer>(options.certFile.c_str(), options.keyFile.c_str());
    if (!secure->is_valid()) {
      std::cerr << "tenvra-server: cannot use the certificate or key\n";
      return 1;
    }
    server = std::move(secure);
  } else {
    server = std::make_unique<httplib::Server>();
  }

  server::LogSink log(options.logFile);
  server->set_payload_max_length(1 << 20);
  server->Post("/", [&](const httplib::Request& req, httplib::Response& res) {
    send(res, server::answerMethod(req.body, options.version, log));
  });
  server->Get(R"(/DataDownload/TrackData/(.*))",
              [&](const httplib::Request& req, httplib::Response& res) {
                send(res, server::serveTrackFile(options.root, req.matches[1].str()));
              });

  int port = options.port;
  if (port == 0) {
    port = server->bind_to_any_port(options.address.c_str());
  } else if (!server->bind_to_port(options.address.c_str(), port)) {
    port = -1;
  }
  if (port <= 0) {
    std::cerr << "tenvra-server: cannot listen on " << options.address << ":" << options.port
              << "\n";
    return 1;
  }
  const bool v6 = options.address.find(':') != std::string::npos;
  std::cout << "listening on " << (tls ? "https://" : "http://") << (v6 ? "[" : "")
            << options.address << (v6 ? "]" : "") << ":" << port << std::endl;

  bool ok = false;
  {
    StopOnSignal stopper(*server, signals);
    ok = server->listen_after_bind();
  }
  std::cout << "stopped" << std::endl;
  return ok ? 0 : 1;
}
