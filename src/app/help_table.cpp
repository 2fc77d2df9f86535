/*
 * Keeps one map from tutorial name to pages, built on demand. pages() has load() fill it from
 * kTutorials when it is unset, in the language current then, and drop() unsets it so the next
 * pages() call loads again.
 */
#include "app/help_table.h"

#include <map>
#include <optional>

#include "app/game_context.h"
#include "content/text_table.h"

namespace loom::help {
namespace {

std::optional<std::map<std::string, std::vector<Page>>>& table() {
  static std::optional<std::map<std::string, std::vector<Page>>> t;
  return t;
}

void load() {
  const std::optional<std::string>& lan = gameContext().curLan;
  std::optional<std::string_view> language;
  if (lan) language = *lan;
  auto& t = table().emplace();
  for (const TutorialPages& tutorial : kTutorials) {
    auto& list = t[tutorial.name];
    for (int i = 1; i <= tutorial.pages; ++i) {
      const std::string key = std::string(tutorial.name) + "_" + std::to_string(i);
      // A page whose text is missing is still added, with an empty text, so the page count holds.
      list.push_back({key + ".png", tsvParser::getAssetString("help", key, language).value_or("")});
    }
  }
}

}  // namespace

std::vector<Page> pages(const std::string& name) {
  if (!table()) load();
  auto it = table()->find(name);
  return it == table()->end() ? std::vector<Page>{} : it->second;
}

bool isLoaded() { return table().has_value(); }
void drop() { table().reset(); }

}  // namespace loom::help
