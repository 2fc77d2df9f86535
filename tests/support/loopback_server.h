// An httplib server on a free loopback port, running on its own thread inside a test.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Bound before the constructor returns: connections wait in the backlog until the loop runs.

namespace loom::test {

// Holds a handler until opened (or a safety bound passes), to play a server that never answers.
class Gate {
 public:
  ~Gate() { open(); }
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(20), [this] { return open_; });
  }
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

class LoopbackServer {
 public:
  // `routes` registers the handlers before the server starts listening; handlers that must not
  // answer wait on the gate, which opens when the server is destroyed.
  explicit LoopbackServer(std::function<void(httplib::Server&, Gate& hold)> routes,
                          std::unique_ptr<httplib::Server> server = nullptr)
      : server_(server ? std::move(server) : std::make_unique<httplib::Server>()) {
    routes(*server_, hold_);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ > 0) thread_ = std::thread([this] { server_->listen_after_bind(); });
  }
  ~LoopbackServer() {
    hold_.open();  // let held handlers end, or stop() would wait for them
    server_->stop();
    if (thread_.joinable()) thread_.join();
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path, const std::string& scheme = "http") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  Gate hold_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = -1;
  std::thread thread_;
};

}  // namespace loom::test
