// Runs a shell command for a test and keeps what it printed on stdout.
#pragma once

#include <string>

namespace loomtest {

struct CommandRun {
  int code = -1;    // exit status, -1 when it did not exit normally
  std::string out;  // stdout
};

CommandRun runCommand(const std::string& command);

}  // namespace loomtest
