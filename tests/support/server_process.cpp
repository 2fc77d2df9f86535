/*
 * Starts the server with its stdout and stderr joined in one pipe and learns its port from the
 * line it prints. The constructor returns once that line is complete, the server has ended, or 30
 * seconds have passed. Whatever is read gathers in output_, which output() and waitForOutput()
 * extend later. The pipe is drained only inside these calls, and stop() ends the process but
 * leaves the pipe open for reading.
 */
#include "support/server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>

extern char** environ;

namespace loom::test {

std::string serverBinary() {
  return std::string(LOOM_TEST_BINARY_DIR) + "/tools/server/tenvra-server";
}

std::string makeTempDir(const std::string& prefix) {
  // The process id separates parallel test processes, and the counter separates calls within one.
  static std::atomic<int> counter{0};
  const auto dir = std::filesystem::temp_directory_path() /
                   (prefix + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

ServerProcess::ServerProcess(const std::vector<std::string>& args) {
  int fds[2];
  // Close-on-exec keeps both pipe ends out of other children; the dup2 copies made below lose the
  // flag, so the server keeps its stdout and stderr.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error_ = "pipe failed";
    return;
  }
  std::vector<std::string> argv = {serverBinary(), "--address", "127.0.0.1", "--port", "0"};
  // Each server its own rankings file, so parallel tests share no players or rate limits.
  if (std::find(args.begin(), args.end(), "--database") == args.end() &&
      std::find(args.begin(), args.end(), "--no-rankings") == args.end()) {
    argv.push_back("--database");
    argv.push_back(makeTempDir("loom-rankdb") + "/rankings.sqlite");
  }
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargs;
  // The pointers are taken only after argv has stopped growing, as a reallocation would leave them
  // dangling.
  for (auto& a : argv) cargs.push_back(a.data());
  cargs.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  const int rc = posix_spawn(&pid_, cargs[0], &actions, nullptr, cargs.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, read() returns 0 once the server has ended.
  close(fds[1]);
  outFd_ = fds[0];
  if (rc != 0) {
    pid_ = -1;
    error_ = "cannot start " + argv[0];
    return;
  }

  // Generous: a sanitizer build starts slowly on a busy machine.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  const std::string marker = "listening on ";
  while (std::chrono::steady_clock::now() < deadline) {
    const size_t at = output_.find(marker);
    // Waits for the newline as well, since a read may end in the middle of the port number.
    const size_t eol = at == std::string::npos ? at : output_.find('\n', at);
    if (eol != std::string::npos) {
      const std::string url = output_.substr(at + marker.size(), eol - at - marker.size());
      const size_t colon = url.rfind(':');
      port_ = std::stoi(url.substr(colon + 1));
      baseUrl_ = url;
      return;
    }
    pollfd p{outFd_, POLLIN, 0};
    if (::poll(&p, 1, 100) > 0) {
      char buf[4096];
      const ssize_t n = read(outFd_, buf, sizeof buf);
      if (n <= 0) break;  // the server ended before it was up
      output_.append(buf, static_cast<size_t>(n));
    }
  }
  error_ = "server did not start: " + output_;
}

ServerProcess::~ServerProcess() {
  stop();
  if (outFd_ >= 0) close(outFd_);
}

bool ServerProcess::waitForOutput(const std::string& text, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // output() itself waits up to 200 ms for data, so this loop doesn't spin while the pipe is open
  // and quiet. The time limit is checked after a look at the text, so even a zero timeout gets
  // one.
  while (output().find(text) == std::string::npos) {
    if (outFd_ < 0 || std::chrono::steady_clock::now() >= deadline) return false;
  }
  return true;
}

std::string ServerProcess::output() {
  if (outFd_ < 0) return output_;
  // Only the first poll waits; later ones take what is already there and return at once when the
  // pipe is empty.
  for (int waitMs = 200;; waitMs = 0) {
    pollfd p{outFd_, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0) break;
    char buf[4096];
    const ssize_t n = read(outFd_, buf, sizeof buf);
    if (n <= 0) break;
    output_.append(buf, static_cast<size_t>(n));
  }
  return output_;
}

int ServerProcess::stop() {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int status = 0;
  const pid_t done = waitpid(pid_, &status, 0);
  // Clearing the pid makes a second call, such as the destructor's, return -1 without signalling a
  // process id that may have been reused. With port_ at 0, ok() turns false too.
  pid_ = -1;
  port_ = 0;
  if (done <= 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace loom::test
