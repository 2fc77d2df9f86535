// Subcommands of tenvra-chart. Each takes the arguments after its name and returns the exit code.
#pragma once

#include <string>
#include <vector>

namespace chart_tool {

using Args = std::vector<std::string>;

int dumpCommand(const Args& args);
int playCommand(const Args& args);
int varietyCommand(const Args& args);

}  // namespace chart_tool
