#include "app/scene_packs.h"

#include <algorithm>
#include <map>

namespace loom {
namespace {

// Packs stay once they are there. A scene reached only through another (the result after a
// play, a mission's cards after the mission screen) may leave out what that one brought.
const std::map<std::string, std::vector<std::string>>& table() {
  static const std::map<std::string, std::vector<std::string>> t{
      {"logo", {}},
      {"title", {}},
      {"lanSelect", {}},
      {"story.tutorial.tutorial", {"story", "play"}},
      {"story.tutorial.tutorial_2", {"story", "play"}},
      {"storyMode", {"story", "menus"}},
      {"dialogue", {"story"}},
      {"_kelso", {"story"}},
      {"mission", {"story", "play", "menus"}},
      {"modeSelect", {"menus"}},
      {"musicSelect", {"menus", "play"}},
      {"playScene", {"play", "menus"}},
      {"result", {"play", "menus"}},
      {"credit", {"menus"}},
      {"devCheck", {"menus", "play"}},
  };
  return t;
}

}  // namespace

const std::vector<std::string>& packsFor(const std::string& scene) {
  static const std::vector<std::string> everything = allScenePacks();
  auto it = table().find(scene);
  return it == table().end() ? everything : it->second;
}

std::vector<std::string> allScenePacks() {
  std::vector<std::string> names;
  for (const auto& [scene, packs] : table())
    for (const std::string& p : packs)
      if (std::find(names.begin(), names.end(), p) == names.end()) names.push_back(p);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace loom
