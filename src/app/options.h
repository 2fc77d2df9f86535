// Command-line flags of the game executable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace loom {

struct Options {
  bool headless = false;
  std::optional<uint64_t> frames;
  std::string screenshot;
  uint64_t seed = 0;
  bool seedGiven = false;
  bool windowed = false;
  bool fixedStep = false;
  int drawEvery = 1;  // with fixedStep: one frame in this many is drawn
  bool simulator = false;
  std::string dataDir;
  std::string resourceDir;
  std::string packsFrom;  // with packsTable: packs staged into resourceDir as they are asked for
  std::string packsTable;
  std::string scene;
  std::string serverAddress;
  std::optional<int> serverPort;
  std::string resourceServer;
  std::string caFile;
  std::string playTrack;
  int playDiff = 1;
  std::string dialogueScript;  // --dialogue SCRIPT EP: one episode, for writers
  int dialogueEp = 0;
  bool stats = false;
  std::string inputsFile;
  std::string dumpTexts;
  bool help = false;
  std::vector<std::string> errors;
};

Options parseOptions(int argc, const char* const* argv);
std::string usage();

}  // namespace loom
