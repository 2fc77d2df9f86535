// Subcommands of tenvra-chart. Each takes the arguments after its name and returns the exit code.
#pragma once

#include <string>
#include <vector>

namespace chart_tool {

using Args = std::vector<std::string>;

int dumpCommand(const Args& args);
int playCommand(const Args& args);
// play CHART --replay FILE
int replayCommand(const std::string& chartFile, const std::string& replayFile);
int varietyCommand(const Args& args);

}  // namespace chart_tool
