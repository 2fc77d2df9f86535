// Resource packs: the shipped resources are split into a few named packs. On the desktop every
// pack is there from the start; in the browser the page fetches one when the game first asks for
// it. A screen asks for what it needs and waits until it is there before it loads a file of it.
#pragma once

#include <memory>
#include <string>

namespace engine {

enum class PackState {
  Absent,   // not asked for yet
  Loading,  // on its way
  Ready,    // its files can be read
  Failed,   // could not be fetched; ask again to retry
};

struct PackStatus {
  PackState state = PackState::Ready;
  double progress = 1;  // 0..1 of its bytes
};

class Packs {
 public:
  virtual ~Packs() = default;
  // Starts fetching a pack that is absent or failed; nothing for one loading or ready.
  virtual void request(const std::string& name) = 0;
  virtual PackStatus status(const std::string& name) const = 0;
  // Once a frame, with the engine's services.
  virtual void poll() {}
};

// This platform's packs (packs_desktop.cpp, packs_web.cpp).
std::unique_ptr<Packs> makePlatformPacks();

// For tests on the desktop: the resource directory holds only the packs marked as there at
// start; every other pack's files are copied in from `sourceDir` `delayFrames` frames after it
// is first asked for. The packs and their files come from the same table the site is packed by.
struct StagedPacksConfig {
  std::string table;      // the packs table (JSON)
  std::string sourceDir;  // a whole resource directory
  std::string targetDir;  // the game's resource directory, filled pack by pack
  int delayFrames = 20;
};

// Null, with `error` set, when the table cannot be read, a source file is in no pack or in two,
// or the first packs cannot be copied.
std::unique_ptr<Packs> makeStagedPacks(const StagedPacksConfig& config, std::string& error);

// The table's rule for a file: a pattern ending in "/" holds everything under that folder;
// otherwise "*" stands for any run of characters but "/", and the rest must match exactly.
bool packPatternMatches(const std::string& pattern, const std::string& path);

}  // namespace engine
