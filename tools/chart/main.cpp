// tenvra-chart: command-line access to the game's chart reader.
#include <cstdio>
#include <string_view>

#include "commands.h"

namespace {

// One row of the command table: main matches name, usage() prints the help text, and run gets the
// remaining arguments and returns the exit code.
struct Command {
  std::string_view name;
  std::string_view usage;
  int (*run)(const chart_tool::Args&);
};

// Adding a row makes a command both callable and listed. A usage text with a line break carries
// its own indent, as usage() indents only the first line.
constexpr Command kCommands[] = {
    {"dump", "dump FILE [--lanes 1,2,3,4,5,6] [--sync MS]   print the chart record as JSON",
     chart_tool::dumpCommand},
    {"play",
     "play FILE --judge N --gauge N [--story] [--autoplay] [--precise] [--duration MS | --music "
     "FILE] "
     "[--inputs FILE] [--record REPLAY]   run the play headless and print its outcome as JSON\n"
     "  tenvra-chart play FILE --replay REPLAY   re-run a replay (raw, or a table the game kept) "
     "on its chart and print the outcome",
     chart_tool::playCommand},
    {"variety",
     "variety TRACKDIR   per chart: bars whose rhythm another track shares, distinct rhythms, "
     "the gate stretch and the figures used",
     chart_tool::varietyCommand},
};

int usage() {
  std::fputs("usage: tenvra-chart COMMAND ...\n", stderr);
  for (const Command& c : kCommands) {
    // The precision bounds the print by length, because a string_view need not end in a null.
    std::fprintf(stderr, "  tenvra-chart %.*s\n", static_cast<int>(c.usage.size()), c.usage.data());
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string_view name = argv[1];
  for (const Command& c : kCommands) {
    // Skips the program and command names; with argc 2 the list is empty.
    if (c.name == name) return c.run(chart_tool::Args(argv + 2, argv + argc));
  }
  std::fprintf(stderr, "tenvra-chart: unknown command \"%s\"\n", argv[1]);
  return usage();
}
