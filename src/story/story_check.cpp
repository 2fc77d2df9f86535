/*
 * Validates the story data and gathers what it finds as texts in a Report, without stopping at the
 * first fault. checkAll() walks the manifest and, for each released chapter, checks its dialogue
 * script and then its entry list, handing the script on so that episode numbers can be compared.
 * Lookups of texts, tracks, pictures and cues go through Sources. A check gives up early just
 * where the later steps need the shape that is missing. Faults go into errors, scripts that are
 * not there into notes.
 */
#include "story/story_check.h"

#include "story/face_list.h"
#include "story/mission_words.h"

namespace loom::storyCheck {
namespace {

// A field missing from this list is reported as unknown, so a new one must be added here as well
// as given its own check in checkLine().
constexpr std::string_view kLineFields[] = {
    "ep",         "text",   "face", "bg",        "bgDim", "originDim", "noHeader",
    "noDialogue", "noChar", "sfx",  "stopAudio", "anim",  "fadeOut"};
constexpr std::string_view kAnims[] = {"jump", "shake", "lightshake"};

bool knownField(std::string_view f) {
  for (auto k : kLineFields)
    if (k == f) return true;
  return false;
}

std::string at(const std::string& name, size_t ep, size_t line) {
  return name + " episode " + std::to_string(ep) + " line " + std::to_string(line) + ": ";
}

bool isFlag(const Json& v) {
  return v.is_boolean();
}
// Both ends count as valid. The type test must come first, since get<double>() throws on a text.
bool isUnit(const Json& v) {
  return v.is_number() && v.get<double>() >= 0 && v.get<double>() <= 1;
}

void checkFace(const Json& face, const std::string& where, const Sources& src, Report& out) {
  if (face.is_string()) {
    std::string f = face;
    // "mistery" is accepted without asking the face list, which is asked about every other name.
    if (f != "mistery" && !faceList::expression(f))
      out.errors.push_back(where + "unknown face \"" + f + "\"");
    return;
  }
  if (!face.is_object()) {
    out.errors.push_back(where + "face must be an expression name or a part record");
    return;
  }
  for (auto& [key, value] : face.items()) {
    if (key != "eye" && key != "mouth" && key != "mayu") {
      out.errors.push_back(where + "unknown face part \"" + key + "\"");
      // An unknown part is reported once and skipped, so it does not also give a missing picture
      // error.
      continue;
    }
    if (!value.is_string() || !src.hasFacePart(key, value.get<std::string>()))
      out.errors.push_back(where + "no picture for face part " + key + " " + value.dump());
  }
}

// `prefix` is the current ep with "_" added, kept by checkScript(). Apart from a line that is no
// object, a fault does not end the check, so one line can give several errors.
void checkLine(const Json& line, const std::string& where, const std::string& tsv,
               const std::string& prefix, const Sources& src, Report& out) {
  if (!line.is_object()) {
    out.errors.push_back(where + "a line must be an object");
    return;
  }
  for (auto& [key, value] : line.items())
    if (!knownField(key)) out.errors.push_back(where + "unknown field \"" + key + "\"");
  auto has = [&](const char* k) { return line.contains(k); };
  if (has("ep") && !line["ep"].is_string()) out.errors.push_back(where + "ep must be a text");
  if (has("text")) {
    if (!line["text"].is_number_integer()) {
      out.errors.push_back(where + "text must be a whole number");
    } else if (int n = line["text"]; n > 0) {
      std::string key = prefix + std::to_string(n);
      if (prefix.empty())
        out.errors.push_back(where + "text " + std::to_string(n) + " before any ep");
      else if (!src.hasText(tsv, key))
        out.errors.push_back(where + "text key " + key + " missing from text asset " + tsv);
    }
  }
  if (has("face")) checkFace(line["face"], where, src, out);
  if (has("bg")) {
    if (!line["bg"].is_string() || !src.hasBackground(line["bg"].get<std::string>()))
      out.errors.push_back(where + "unknown background " + line["bg"].dump());
  }
  for (const char* k : {"bgDim", "originDim"})
    if (has(k) && !isUnit(line[k])) out.errors.push_back(where + k + " must be a number 0 to 1");
  for (const char* k : {"noHeader", "noDialogue", "noChar", "stopAudio", "fadeOut"})
    if (has(k) && !isFlag(line[k])) out.errors.push_back(where + k + " must be true or false");
  if (has("sfx")) {
    // A value that is not a text becomes an empty cue and is reported below. One leading "@" is
    // dropped before the lookup, so "@" alone also counts as empty.
    std::string cue = line["sfx"].is_string() ? line["sfx"].get<std::string>() : "";
    if (cue.starts_with("@")) cue.erase(0, 1);
    if (cue.empty() || !src.hasCue(cue))
      out.errors.push_back(where + "unknown cue " + line["sfx"].dump());
  }
  if (has("anim")) {
    bool ok = false;
    for (auto a : kAnims) ok = ok || (line["anim"].is_string() && line["anim"] == a);
    if (!ok) out.errors.push_back(where + "unknown animation " + line["anim"].dump());
  }
}

void checkObjective(const Json& entry, const char* which, const std::string& where,
                    const std::string& chapter, const Sources& src, Report& out) {
  auto it = entry.find(which);
  if (it == entry.end() || !it->is_object()) {
    out.errors.push_back(where + "no " + which + " objective");
    return;
  }
  const Json& o = *it;
  if (!o.contains("text") || !o["text"].is_string() ||
      !src.hasText(chapter, o["text"].get<std::string>()))
    out.errors.push_back(where + which + " objective text key missing from text asset " + chapter);
  // An empty list is an error because the mission check would count such an objective as met on
  // any cleared play.
  if (!o.contains("condition") || !o["condition"].is_array() || o["condition"].empty()) {
    out.errors.push_back(where + which + " objective needs a list of condition words");
    return;
  }
  // Uses the parser the game itself uses. In play, a word it cannot parse adds no test and so
  // makes the objective easier without a sign; here it is an error.
  for (const auto& w : o["condition"])
    if (!w.is_string() || !missionWords::parse(w.get<std::string>()))
      out.errors.push_back(where + which + " objective: invalid condition word " + w.dump());
}

// Both bounds are inclusive; a missing key or a number with a fraction fails.
bool intIn(const Json& entry, const char* key, int lo, int hi) {
  auto it = entry.find(key);
  return it != entry.end() && it->is_number_integer() && *it >= lo && *it <= hi;
}

}  // namespace

// Line counts per episode for each known script, so the first has five episodes, the first of them
// 17 lines long. The list is static, which lets checkAll() keep pointers into it.
const std::vector<ScriptShape>& shippedScripts() {
  static const std::vector<ScriptShape> s = {
      {"varenne", "varenne", {17, 40, 45, 46, 30}},
      {"ostrel", "ostrel", {35, 30, 49, 35}},
      {"tutorial.tutorial", "tutorial", {66, 29, 17}},
      {"varenne.story_2", "story/dialogue/varenne/story.tsv", {66}},
  };
  return s;
}

// An empty `expectedLines` turns the count checks off and a nullopt `expectedTSV` turns the asset
// name check off; the structure is checked either way.
void checkScript(const std::string& name, const Json& script, const std::vector<int>& expectedLines,
                 std::optional<std::string_view> expectedTSV, const Sources& src, Report& out) {
  const std::string head = "dialogue script " + name + ": ";
  if (!script.is_object() || !script.contains("targetTSV") || !script["targetTSV"].is_string()) {
    out.errors.push_back(head + "needs a targetTSV text");
    return;
  }
  std::string tsv = script["targetTSV"];
  if (expectedTSV && tsv != *expectedTSV)
    out.errors.push_back(head + "targetTSV must be \"" + std::string(*expectedTSV) + "\"");
  if (!script.contains("episodes") || !script["episodes"].is_array()) {
    out.errors.push_back(head + "needs a list of episodes");
    return;
  }
  const Json& eps = script["episodes"];
  if (!expectedLines.empty() && eps.size() != expectedLines.size())
    out.errors.push_back(head + "has " + std::to_string(eps.size()) + " episodes, " +
                         std::to_string(expectedLines.size()) + " expected");
  // Lives outside both loops, so an ep stays in force for the lines after it and even into the
  // next episode. That is why a first line without ep is an error: its texts would be looked up
  // under the episode before.
  std::string prefix;
  for (size_t e = 0; e < eps.size(); ++e) {
    const Json& lines = eps[e];
    if (!lines.is_array() || lines.empty()) {
      out.errors.push_back(head + "episode " + std::to_string(e + 1) + " must be a list of lines");
      // Goes to the next episode, since the code below reads lines[0].
      continue;
    }
    // A script may have more episodes than expected; the index test keeps the extra ones from
    // reading past the end of the list.
    if (e < expectedLines.size() && static_cast<int>(lines.size()) != expectedLines[e])
      out.errors.push_back(head + "episode " + std::to_string(e + 1) + " has " +
                           std::to_string(lines.size()) + " lines, " +
                           std::to_string(expectedLines[e]) + " expected");
    if (!lines[0].is_object() || !lines[0].contains("ep"))
      out.errors.push_back(at(name, e + 1, 1) + "an episode's first line must carry ep");
    for (size_t l = 0; l < lines.size(); ++l) {
      // Done before the line is checked, so a line's own ep already applies to its text.
      if (lines[l].is_object() && lines[l].contains("ep") && lines[l]["ep"].is_string())
        prefix = lines[l]["ep"].get<std::string>() + "_";
      checkLine(lines[l], at(name, e + 1, l + 1), tsv, prefix, src, out);
    }
  }
}

void checkChapter(const std::string& chapter, const Json& list, const Json* script,
                  const Sources& src, Report& out) {
  const std::string head = "chapter " + chapter + ": ";
  if (!list.is_object()) {
    out.errors.push_back(head + "must be an object");
    return;
  }
  // Takes in catalogue tracks only; a bad one is reported here and left out.
  std::vector<std::string> resource;
  if (!list.contains("resource") || !list["resource"].is_array()) {
    out.errors.push_back(head + "needs a resource list");
  } else {
    for (const auto& t : list["resource"]) {
      if (!t.is_string() || !src.hasTrack(t.get<std::string>()))
        out.errors.push_back(head + "resource " + t.dump() + " is not a catalogue track");
      else
        resource.push_back(t);
    }
  }
  if (!list.contains("entries") || !list["entries"].is_array() || list["entries"].empty()) {
    out.errors.push_back(head + "needs a list of entries");
    return;
  }
  // -1 means there is no episode list to compare with; dialogue entries are then checked for range
  // alone.
  int episodes = script && script->contains("episodes") && (*script)["episodes"].is_array()
                     ? static_cast<int>((*script)["episodes"].size())
                     : -1;
  const Json& entries = list["entries"];
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string where = head + "entry " + std::to_string(i + 1) + ": ";
    const Json& e = entries[i];
    if (!e.is_object() || !e.contains("type") || !e["type"].is_string()) {
      out.errors.push_back(where + "needs a type");
      continue;
    }
    for (const char* k : {"title", "location"})
      if (!e.contains(k) || !e[k].is_string() || !src.hasText(chapter, e[k].get<std::string>()))
        out.errors.push_back(where + k + " key missing from text asset " + chapter);
    std::string type = e["type"];
    if (type == "dialogue") {
      // The range test comes first, so that the value is known to be a whole number when it is
      // read. With a script of 5 episodes, 5 passes and 6 is an error.
      if (!intIn(e, "ep", 1, 1000))
        out.errors.push_back(where + "ep must be an episode number");
      else if (episodes >= 0 && e["ep"].get<int>() > episodes)
        out.errors.push_back(where + "episode " + e["ep"].dump() +
                             " is not in the dialogue script");
    } else if (type == "mission") {
      // The resource list is asked only about a track the catalogue knows, so an unknown track
      // gives one error and not two.
      if (!e.contains("track") || !e["track"].is_string() ||
          !src.hasTrack(e["track"].get<std::string>()))
        out.errors.push_back(where + "track " +
                             (e.contains("track") ? e["track"].dump() : "(none)") +
                             " is not a catalogue track");
      else if (std::find(resource.begin(), resource.end(), e["track"].get<std::string>()) ==
               resource.end())
        out.errors.push_back(where + "track " + e["track"].dump() + " is not in the resource list");
      // The mission scene would silently clamp a diff outside this range, so the mistake shows up
      // here and not in play.
      if (!intIn(e, "diff", 1, 3)) out.errors.push_back(where + "diff must be 1, 2 or 3");
      if (!intIn(e, "gauge", 1, 5))
        out.errors.push_back(where + "gauge must be a gauge row 1 to 5");
      if (!intIn(e, "judge", 1, 4))
        out.errors.push_back(where + "judge must be a judge mode 1 to 4");
      for (const char* o : {"easy", "normal", "hard"})
        checkObjective(e, o, where, chapter, src, out);
    } else {
      out.errors.push_back(where + "unknown type \"" + type + "\"");
    }
  }
}

Report checkAll(const Sources& src) {
  Report out;
  auto manifest = src.module("story.storyManifest");
  if (!manifest || !manifest->is_object() || !manifest->contains("chapters") ||
      !(*manifest)["chapters"].is_array()) {
    out.errors.push_back("story.storyManifest: missing, or without a list of chapters");
    return out;
  }
  // Finds the expected shape by script name; null means none is recorded, and script() below then
  // leaves out the expected counts and asset name.
  auto shape = [](std::string_view name) -> const ScriptShape* {
    for (const auto& s : shippedScripts())
      if (s.name == name) return &s;
    return nullptr;
  };
  // Loads and checks one script. A missing one is a note, not an error, and gives nullopt, so its
  // chapter is still checked but without an episode count.
  auto script = [&](const std::string& name) -> std::optional<Json> {
    auto data = src.module("story.dialogue." + name);
    if (!data) {
      out.notes.push_back("dialogue script " + name + " is not shipped yet");
      return std::nullopt;
    }
    const ScriptShape* s = shape(name);
    checkScript(name, *data, s ? s->lines : std::vector<int>{},
                s ? std::optional<std::string_view>(s->targetTSV) : std::nullopt, src, out);
    return data;
  };
  for (const auto& c : (*manifest)["chapters"]) {
    if (!c.is_object() || !c.contains("chapter") || !c["chapter"].is_string()) {
      out.errors.push_back("story.storyManifest: a chapter record needs a chapter id");
      continue;
    }
    std::string id = c["chapter"];
    const std::string where = "story.storyManifest " + id + ": ";
    for (const char* k : {"index", "type"})
      if (!c.contains(k) || !c[k].is_string()) out.errors.push_back(where + k + " must be a text");
    if (!c.contains("displayName") || !c["displayName"].is_string() ||
        !src.hasText("system", c["displayName"].get<std::string>()))
      out.errors.push_back(where + "displayName key missing from text asset system");
    if (!c.contains("isReleased") || !c["isReleased"].is_boolean()) {
      out.errors.push_back(where + "isReleased must be true or false");
      // Without a proper flag it is unknown whether the chapter's files must exist, so they are
      // not looked at.
      continue;
    }
    // An unreleased chapter needs a valid manifest record but no list or script.
    if (!c["isReleased"].get<bool>()) continue;
    auto list = src.module("story." + id);
    // Runs before the list is tested, so the script is checked even when the list is missing. `s`
    // owns the json that checkChapter() gets a pointer to.
    auto s = script(id);
    if (!list)
      out.errors.push_back(where + "released without a chapter list story." + id);
    else
      checkChapter(id, *list, s ? &*s : nullptr, src, out);
  }
  // These two are not reached by way of a chapter id, so they are named here; their data is not
  // needed afterwards.
  script("tutorial.tutorial");
  script("varenne.story_2");
  return out;
}

}  // namespace loom::storyCheck
