// A throwaway PostgreSQL server for tests: initdb in a temporary directory, started unprivileged
// on a free loopback port, stopped and removed with the object.
#pragma once

#include <string>

namespace loom::test {

class PostgresProcess {
 public:
  PostgresProcess();
  ~PostgresProcess();
  PostgresProcess(const PostgresProcess&) = delete;
  PostgresProcess& operator=(const PostgresProcess&) = delete;

  bool ok() const { return port_ > 0; }
  const std::string& error() const { return error_; }
  int port() const { return port_; }
  // A libpq URI for a fresh database named `name` (created on first use).
  std::string uri(const std::string& name);

 private:
  std::string run(const std::string& command, int* code);

  std::string dir_;
  std::string bin_;
  std::string asUser_;  // "runuser -u nobody -- " when the tests run as root
  int port_ = 0;
  std::string error_;
};

// The directory of initdb and pg_ctl, or "" when PostgreSQL's server is not installed.
std::string postgresBinDir();

}  // namespace loom::test
