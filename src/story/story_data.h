// The story's static modules: the manifest, the chapter lists and the dialogue scripts. Each is
// a JSON file in the story folder of the resources named after its module ("story.varenne" →
// varenne.json there, "story.dialogue.tutorial.tutorial" → dialogue/tutorial/tutorial.json), read
// afresh on every load. assets/story/README.md describes the format.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace loom::storyData {

using Json = nlohmann::json;

// The file of a module in the resource directory, or nullopt for a name
// that is not a story module or would leave the story folder.
std::optional<std::string> modulePath(std::string_view moduleName);

// The module's data, or nullopt (with the log line "File not exists: " + name) when it is
// missing or not JSON.
std::optional<Json> loadModule(std::string_view moduleName);

// Tests stand fixtures in for shipped modules; an override wins over the file.
void overrideModule(const std::string& moduleName, Json data);
void clearOverrides();

// The manifest's chapter records, in order (empty when the manifest cannot be read).
Json manifestChapters();
// The chapter list "story." + chapter, or nullopt.
std::optional<Json> chapterList(std::string_view chapter);
// Entry `index` (from 1) of a chapter list, or nullopt past its end.
std::optional<Json> chapterEntry(const Json& list, int index);
// Number of entries of a chapter list.
int entryCount(const Json& list);

}  // namespace loom::storyData
