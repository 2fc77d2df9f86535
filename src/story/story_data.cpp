/*
 * Maps dotted story module names to JSON files in the resources and reads records out of them. The
 * lookups for the manifest, a chapter list and its entries start from loadModule, which asks the
 * table of overrides before the disk and keeps no cache. Those lookups answer data of the wrong
 * shape with an empty array, zero or nullopt instead of throwing.
 */
#include "story/story_data.h"

#include <cctype>
#include <map>

#include "app/game_context.h"
#include "engine/io/files.h"
#include "engine/io/json_util.h"
#include "engine/log.h"

namespace loom::storyData {
namespace {

// The transparent std::less<> lets loadModule search with a string_view without building a
// std::string first.
std::map<std::string, Json, std::less<>>& overrides() {
  static std::map<std::string, Json, std::less<>> m;
  return m;
}

// The cast matters: std::isalnum is undefined for a negative char, which a byte of UTF-8 text can
// be.
bool safePart(std::string_view part) {
  if (part.empty()) return false;
  for (char c : part)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
  return true;
}

}  // namespace

std::optional<std::string> modulePath(std::string_view moduleName) {
  constexpr std::string_view kPrefix = "story.";
  if (!moduleName.starts_with(kPrefix)) return std::nullopt;
  std::string path = "res/story";
  std::string_view rest = moduleName.substr(kPrefix.size());
  while (true) {
    size_t dot = rest.find('.');
    // At the last part dot is npos, so substr takes the whole remainder. An empty part, as in
    // "story.a..b", is refused by safePart.
    std::string_view part = rest.substr(0, dot);
    if (!safePart(part)) return std::nullopt;
    path += '/';
    path += part;
    if (dot == std::string_view::npos) break;
    rest = rest.substr(dot + 1);
  }
  return path + ".json";
}

std::optional<Json> loadModule(std::string_view moduleName) {
  if (auto it = overrides().find(moduleName); it != overrides().end()) return it->second;
  auto path = modulePath(moduleName);
  std::optional<std::string> text;
  if (path) text = engine::files::readFile(resourcePath(*path));
  std::optional<Json> data;
  if (text) data = engine::json::parse(*text);
  if (!data) engine::log("File not exists: " + std::string(moduleName));
  return data;
}

void overrideModule(const std::string& moduleName, Json data) {
  overrides()[moduleName] = std::move(data);
}

void clearOverrides() {
  overrides().clear();
}

Json manifestChapters() {
  auto manifest = loadModule("story.storyManifest");
  if (!manifest || !manifest->is_object()) return Json::array();
  auto it = manifest->find("chapters");
  if (it == manifest->end() || !it->is_array()) return Json::array();
  return *it;
}

std::optional<Json> chapterList(std::string_view chapter) {
  auto list = loadModule("story." + std::string(chapter));
  if (!list || !list->is_object()) return std::nullopt;
  return list;
}

int entryCount(const Json& list) {
  auto it = list.find("entries");
  return it != list.end() && it->is_array() ? static_cast<int>(it->size()) : 0;
}

std::optional<Json> chapterEntry(const Json& list, int index) {
  if (index < 1 || index > entryCount(list)) return std::nullopt;
  // Entry 1 sits at array position 0. The range check above has also proved that "entries" is an
  // array, which the const operator[] needs.
  const Json& e = list["entries"][static_cast<size_t>(index - 1)];
  if (!e.is_object()) return std::nullopt;
  return e;
}

}  // namespace loom::storyData
