/*
 * Builds a private PostgreSQL cluster by running its own command-line tools through the shell. The
 * constructor finds the tools, runs initdb, then starts the server on a port that was just free;
 * port_ stays 0 until that succeeds, which is what ok() reports. uri() adds databases to the
 * running server, and the destructor stops it before deleting its files.
 */
#include "support/postgres_process.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "support/run_command.h"
#include "support/server_process.h"

namespace loom::test {
namespace {

// Binding to port 0 lets the kernel choose, and getsockname reads the choice back. Returns 0 on
// failure. The port is released again here, so another process can take it before PostgreSQL does.
int freePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

}  // namespace

std::string postgresBinDir() {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string best;
  // With the error_code overload a missing directory gives an empty loop. Paths compare as text,
  // so of 15 and 16 the latter wins.
  for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec))
    if (fs::exists(e.path() / "bin" / "initdb") && e.path().string() > best)
      best = e.path().string();
  return best.empty() ? "" : best + "/bin";
}

std::string PostgresProcess::run(const std::string& command, int* code) {
  const auto r = loomtest::runCommand(command + " 2>&1");
  if (code) *code = r.code;
  return r.out;
}

PostgresProcess::PostgresProcess() {
  bin_ = postgresBinDir();
  if (bin_.empty()) {
    error_ = "PostgreSQL's server is not installed";
    return;
  }
  dir_ = makeTempDir("loom-pg");
  // PostgreSQL refuses to run as root; the tests then hand it to an unprivileged user.
  if (geteuid() == 0) {
    asUser_ = "runuser -u nobody -- ";
    // initdb runs as nobody and has to create the data directory inside this one.
    run("chown nobody " + dir_, nullptr);
  }
  int code = 0;
  const std::string data = dir_ + "/data";
  const std::string out = run(asUser_ + bin_ + "/initdb -D " + data +
                                  " -A trust -U loom --no-sync -E UTF8 --locale=C.UTF-8",
                              &code);
  if (code != 0) {
    error_ = "initdb failed: " + out;
    return;
  }
  // Up to three tries, each with a new port, in case the last one was taken meanwhile. error_
  // keeps the text of a failed try even if a later one works, so ok() decides.
  for (int attempt = 0; attempt < 3 && port_ == 0; ++attempt) {
    const int port = freePort();
    // The socket goes into the private directory, and durability is switched off because the data
    // is thrown away.
    const std::string opts = "-p " + std::to_string(port) + " -k " + dir_ +
                             " -c listen_addresses=127.0.0.1 -c fsync=off -c "
                             "synchronous_commit=off -c full_page_writes=off";
    const std::string started = run(asUser_ + bin_ + "/pg_ctl -D " + data + " -l " + dir_ +
                                        "/log -w -t 30 -o '" + opts + "' start",
                                    &code);
    if (code == 0)
      port_ = port;
    else
      error_ = "pg_ctl start failed: " + started + run("cat " + dir_ + "/log", nullptr);
  }
}

PostgresProcess::~PostgresProcess() {
  // Immediate mode skips the orderly shutdown, since the files are deleted next; -w waits for the
  // server to be gone first.
  if (port_ > 0) run(asUser_ + bin_ + "/pg_ctl -D " + dir_ + "/data -m immediate -w stop", nullptr);
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

std::string PostgresProcess::uri(const std::string& name) {
  const std::string base = "postgresql://loom@127.0.0.1:" + std::to_string(port_) + "/";
  // The result is ignored: for a name used before, createdb fails and the URI still points at the
  // existing database.
  run(asUser_ + bin_ + "/createdb -h 127.0.0.1 -p " + std::to_string(port_) + " -U loom " + name,
      nullptr);
  return base + name;
}

}  // namespace loom::test
