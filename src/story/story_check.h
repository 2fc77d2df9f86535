// The content build's check of the story data: the manifest, the chapter lists and the
// dialogue scripts must agree with each other, with the text assets, the pictures, the cues and
// the track catalogue. Every problem is one message; the build refuses data with any.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace loom::storyCheck {

using Json = nlohmann::json;

// What the check looks things up in.
struct Sources {
  // A story module by name ("story.varenne"), or nullopt when it is not shipped.
  std::function<std::optional<Json>(std::string_view module)> module;
  // Whether the text asset has the key (false also for an asset that does not exist).
  std::function<bool(std::string_view asset, std::string_view key)> hasText;
  // Whether "res/story/bg/" + name + ".png" is shipped.
  std::function<bool(std::string_view name)> hasBackground;
  // Whether the cue "story/" + name is shipped (name without "@").
  std::function<bool(std::string_view name)> hasCue;
  // Whether the face part picture "res/tiko/" + part + "_" + code + ".png" is shipped.
  std::function<bool(std::string_view part, std::string_view code)> hasFacePart;
  // Whether the catalogue has the track.
  std::function<bool(std::string_view track)> hasTrack;
};

// The shipped dialogue scripts and their episodes' line counts.
struct ScriptShape {
  std::string_view name;
  std::string_view targetTSV;
  std::vector<int> lines;
};
const std::vector<ScriptShape>& shippedScripts();

struct Report {
  std::vector<std::string> errors;
  std::vector<std::string> notes;  // scripts not shipped yet, and the like
};

// One dialogue script; `expectedLines` empty: any number of episodes and lines.
void checkScript(const std::string& name, const Json& script, const std::vector<int>& expectedLines,
                 std::optional<std::string_view> expectedTSV, const Sources& src, Report& out);
// One chapter list; `script` the chapter's dialogue script when shipped (to check `ep`).
void checkChapter(const std::string& chapter, const Json& list, const Json* script,
                  const Sources& src, Report& out);
// Everything: the manifest, each released chapter's list and script, the tutorial and the
// development script. Scripts not shipped yet are notes, not errors.
Report checkAll(const Sources& src);

}  // namespace loom::storyCheck
