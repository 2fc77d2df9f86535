// The mission record: what the story manager hands to the mission screen and, through the play,
// to the result screen. Set for each mission entry just before the mission screen opens; it
// stays until the next mission entry replaces it.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace loom {

struct Mission {
  // The mission entry of the chapter list as the story data holds it: title, location, track,
  // diff, gauge, judge and the objectives easy, normal, hard (each a text key and its words).
  std::optional<nlohmann::json> chapterTable;
  std::optional<std::string> chapterName;         // chapter id; names its text asset too
  std::optional<std::string> chapterDisplayName;  // in the current language
  std::optional<int> index;                       // the entry's story index
};

}  // namespace loom
