// tenvra-story: checks the story data against the texts, pictures, cues and catalogue it names,
// and writes it into the resource directory.
//
//   tenvra-story build STORY_DIR TEXT_DIR ART_MANIFEST CUES CATALOGUE OUT_DIR
//   tenvra-story check STORY_DIR TEXT_DIR ART_MANIFEST CUES CATALOGUE
//
// STORY_DIR holds the modules as JSON files (story.varenne → varenne.json), TEXT_DIR the plain
// text assets (NAME.tsv), CUES the story cue recipes, OUT_DIR the resource directory.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "content/text_table.h"
#include "engine/sdl/sdl_assets.h"
#include "story/line_fit.h"
#include "story/story_check.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::optional<std::string> readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::optional<json> readJson(const fs::path& p) {
  auto text = readText(p);
  if (!text) return std::nullopt;
  json j = json::parse(*text, nullptr, false);
  if (j.is_discarded()) {
    std::fprintf(stderr, "tenvra-story: %s is not valid JSON\n", p.string().c_str());
    return json();  // present but broken: the check reports what it expected
  }
  return j;
}

// "story.dialogue.tutorial.tutorial" → dialogue/tutorial/tutorial.json
std::optional<fs::path> moduleFile(std::string_view module) {
  if (!module.starts_with("story.")) return std::nullopt;
  std::string rest(module.substr(6));
  for (char& c : rest)
    if (c == '.') c = '/';
  return fs::path(rest + ".json");
}

struct Inputs {
  fs::path story, texts;
  std::set<std::string> pictures, cues, tracks;
};

loom::storyCheck::Sources sourcesOf(const Inputs& in) {
  loom::storyCheck::Sources s;
  s.module = [&in](std::string_view m) -> std::optional<json> {
    auto f = moduleFile(m);
    return f ? readJson(in.story / *f) : std::nullopt;
  };
  s.hasText = [&in](std::string_view asset, std::string_view key) {
    std::string name(asset);
    if (!name.ends_with(".tsv")) name += ".tsv";
    // A text must be there in every language a player can choose, not just in the first column.
    for (const char* lan : {"kr", "jp", "en"}) {
      std::ifstream rows(in.texts / name, std::ios::binary);
      const auto text = rows ? loom::tsvParser::lookupRow(rows, key, lan) : std::nullopt;
      if (!text) return false;
      if (text->empty()) {
        std::fprintf(stderr, "tenvra-story: %s: %.*s is empty in %s\n", name.c_str(),
                     int(key.size()), key.data(), lan);
        return false;
      }
    }
    return true;
  };
  s.hasBackground = [&in](std::string_view n) {
    return in.pictures.count("res/story/bg/" + std::string(n) + ".png") > 0;
  };
  s.hasFacePart = [&in](std::string_view part, std::string_view code) {
    return in.pictures.count("res/tiko/" + std::string(part) + "_" + std::string(code) + ".png") >
           0;
  };
  s.hasCue = [&in](std::string_view n) { return in.cues.count(std::string(n)) > 0; };
  s.hasTrack = [&in](std::string_view t) { return in.tracks.count(std::string(t)) > 0; };
  return s;
}

bool load(char** argv, Inputs& in) {
  in.story = argv[2];
  in.texts = argv[3];
  std::ifstream manifest(argv[4]);
  if (!manifest) return std::fprintf(stderr, "tenvra-story: cannot read %s\n", argv[4]), false;
  for (std::string row; std::getline(manifest, row);)
    if (!row.empty() && row[0] != '#') in.pictures.insert(row.substr(0, row.find('\t')));
  auto cues = readJson(argv[5]);
  auto catalogue = readJson(argv[6]);
  if (!cues || !catalogue)
    return std::fprintf(stderr, "tenvra-story: cannot read the cues or the catalogue\n"), false;
  if (cues->contains("effects"))
    for (const auto& e : (*cues)["effects"])
      if (e.contains("id") && e["id"].is_string()) in.cues.insert(e["id"].get<std::string>());
  if (catalogue->contains("tracks") && (*catalogue)["tracks"].is_object())
    for (auto& [id, t] : (*catalogue)["tracks"].items()) in.tracks.insert(id);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string cmd = argc > 1 ? argv[1] : "";
  if (!((cmd == "check" && argc == 7) || (cmd == "build" && argc == 8))) {
    std::fputs(
        "usage: tenvra-story check|build STORY_DIR TEXT_DIR ART_MANIFEST CUES CATALOGUE "
        "[OUT_DIR]\n",
        stderr);
    return 2;
  }
  Inputs in;
  if (!load(argv, in)) return 1;
  auto report = loom::storyCheck::checkAll(sourcesOf(in));
  // Every line must fit the dialogue box in every language, measured with the shipped font
  // (built into the resource directory before this step).
  if (cmd == "build") {
    loom::storyCheck::BoxShape box;
    box.font = (fs::path(argv[7]) / "res/fonts/NotoSansCJKkr-Medium.otf").string();
    if (fs::exists(box.font)) {
      engine::SdlAssets measure;
      for (const auto& shape : loom::storyCheck::shippedScripts()) {
        auto file = moduleFile("story.dialogue." + std::string(shape.name));
        auto script = file ? readJson(in.story / *file) : std::nullopt;
        if (!script) continue;
        for (auto& e :
             loom::storyCheck::checkLineFit(std::string(shape.name), *script, in.texts, box))
          report.errors.push_back(e);
      }
    } else {
      report.notes.push_back("no font at " + box.font + ": line lengths not measured");
    }
  }
  for (const auto& n : report.notes) std::printf("story: %s\n", n.c_str());
  for (const auto& e : report.errors) std::fprintf(stderr, "story: %s\n", e.c_str());
  if (!report.errors.empty()) {
    std::fprintf(stderr, "story: %zu problem(s); the story data was not written\n",
                 report.errors.size());
    return 1;
  }
  if (cmd == "check") return 0;
  const fs::path out = fs::path(argv[7]) / "res" / "story";
  for (const auto& entry : fs::recursive_directory_iterator(in.story)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
    fs::path target = out / fs::relative(entry.path(), in.story);
    fs::create_directories(target.parent_path());
    auto data = readJson(entry.path());
    std::ofstream o(target, std::ios::binary);
    o << data->dump() << '\n';
    if (!o)
      return std::fprintf(stderr, "tenvra-story: cannot write %s\n", target.string().c_str()), 1;
  }
  return 0;
}
