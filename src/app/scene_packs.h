// Which resource packs each scene needs: its own files and those of every overlay, window and
// popup it can open. The pack names are those of the site's packs table
// (tools/web/packs.json); the first pack is there before the game starts and is named nowhere.
#pragma once

#include <string>
#include <vector>

namespace loom {

// The packs `scene` waits for; every later pack for a scene this table does not know.
const std::vector<std::string>& packsFor(const std::string& scene);
// Every pack this table names.
std::vector<std::string> allScenePacks();

}  // namespace loom
