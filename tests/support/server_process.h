// Runs the built tenvra-server as a child process on a free loopback port, for tests.
#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

namespace loom::test {

// The built server binary.
std::string serverBinary();

// A fresh, empty directory under the system temp that lives until the process ends.
std::string makeTempDir(const std::string& prefix);

class ServerProcess {
 public:
  // Starts the server on 127.0.0.1 with a port of its choosing plus `args`, and waits for its
  // start line. ok() tells whether it came up; error() why not.
  explicit ServerProcess(const std::vector<std::string>& args);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool ok() const { return port_ > 0; }
  const std::string& error() const { return error_; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // "http://127.0.0.1:PORT" (https when started with a certificate).
  const std::string& baseUrl() const { return baseUrl_; }

  // What the server printed so far (waits briefly for more).
  std::string output();
  // Whether `text` is printed within `timeoutMs`: the server writes its stdout from a queue of
  // its own, so a line may come a while after the answer did.
  bool waitForOutput(const std::string& text, int timeoutMs = 10000);
  // SIGTERM, then waits; the exit status, or -1 when it did not end normally.
  int stop();

 private:
  pid_t pid_ = -1;
  int outFd_ = -1;
  int port_ = 0;
  std::string baseUrl_;
  std::string error_;
  std::string output_;
};

}  // namespace loom::test
