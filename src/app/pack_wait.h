// Holding a scene change at its loading screen until the resource packs the next scene needs
// are there: the lamps and the label show how far along they are, and a pack that cannot be
// fetched asks the player to retry or go back.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/node.h"

namespace loom {

void requestPacks(const std::vector<std::string>& packs);
bool packsReady(const std::vector<std::string>& packs);

struct PackWait {
  std::vector<std::string> packs;
  std::vector<engine::NodeRef> lamps;  // lit one by one as the bytes arrive
  engine::NodeRef label;               // "LOADING", with the percentage while held
  std::function<void()> onReady;       // once, when every pack is there
  std::function<void()> onBack;        // the player gave up on a pack that failed
};

// For packs asked for already: checks every frame on a scene timer, so a scene change that
// begins meanwhile ends the wait.
void holdForPacks(PackWait wait);

}  // namespace loom
