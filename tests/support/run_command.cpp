/*
 * Reads a shell command's output to its end before collecting the exit status, so long output
 * can't block the command on a full pipe.
 */
#include "support/run_command.h"

#include <sys/wait.h>

#include <cstdio>

namespace loomtest {

CommandRun runCommand(const std::string& command) {
  CommandRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
  const int status = pclose(pipe);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace loomtest
