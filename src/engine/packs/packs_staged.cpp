/*
 * Matches file paths against pack patterns and imitates packs arriving over time by copying files
 * between two directories. makeStagedPacks reads the table, gives each source file to exactly one
 * pack, and copies the packs marked for the start before it hands the object out. From then on
 * request() only sets a countdown, poll() runs it down and does the copying when it ends, and
 * status() reads the same per-pack state. A pack that is asked for therefore makes no headway
 * unless poll() is called.
 */
#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/io/files.h"
#include "engine/log.h"
#include "engine/packs/packs.h"

namespace engine {
namespace fs = std::filesystem;

bool packPatternMatches(const std::string& pattern, const std::string& path) {
  if (!pattern.empty() && pattern.back() == '/') return path.starts_with(pattern);
  // Backtracking over the last star is enough for patterns with any number of stars.
  size_t p = 0, s = 0, starP = std::string::npos, starS = 0;
  // A star first stands for nothing and grows only when the text after it fails to match. With
  // "a*.png" and "ab.c.png" it grows to "b", fails at "c" against "p", then grows to "b.c", and
  // the rest matches.
  while (s < path.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starS = s;
    } else if (p < pattern.size() && pattern[p] == path[s]) {
      ++p, ++s;
    } else if (starP != std::string::npos && path[starS] != '/') {
      p = starP + 1;
      s = ++starS;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Stars left over stand for nothing; any other leftover means the path ended before the pattern
  // did.
  return p == pattern.size();
}

namespace {

struct Pack {
  std::vector<std::string> files;  // relative to the resource directory
  bool atStart = false;
  PackState state = PackState::Absent;
  int framesLeft = 0;
  // Length of the whole countdown, the divisor for progress in status(); never below 1.
  int frames = 1;
};

class StagedPacks : public Packs {
 public:
  StagedPacks(const StagedPacksConfig& config, std::map<std::string, Pack> packs)
      : config_(config), packs_(std::move(packs)) {}

  void request(const std::string& name) override {
    auto it = packs_.find(name);
    if (it == packs_.end()) {
      log("No such pack: " + name);
      return;
    }
    Pack& pack = it->second;
    if (pack.state == PackState::Absent || pack.state == PackState::Failed) {
      pack.state = PackState::Loading;
      // At least one frame, so a delay of zero or less still passes through Loading and arrives at
      // the next poll().
      pack.frames = pack.framesLeft = std::max(1, config_.delayFrames);
    }
  }

  PackStatus status(const std::string& name) const override {
    auto it = packs_.find(name);
    // Must be spelled out: a default PackStatus would report an unknown pack as Ready.
    if (it == packs_.end()) return {PackState::Failed, 0};
    const Pack& pack = it->second;
    switch (pack.state) {
      case PackState::Ready:
        return {};
      case PackState::Loading:
        // With 20 frames in all and 5 left this gives 0.75.
        return {PackState::Loading, 1.0 - static_cast<double>(pack.framesLeft) / pack.frames};
      default:
        return {pack.state, 0};
    }
  }

  void poll() override {
    for (auto& [name, pack] : packs_) {
      // The countdown is touched only for loading packs, because the state is tested first.
      if (pack.state != PackState::Loading || --pack.framesLeft > 0) continue;
      std::string error;
      // The copy runs whole within this one call. A failed pack stays Failed until request()
      // starts a new countdown.
      pack.state = copyIn(pack, error) ? PackState::Ready : PackState::Failed;
      log(error.empty() ? "Resource pack arrived: " + name
                        : "Resource pack " + name + ": " + error);
    }
  }

  // The packs that are there from the start.
  bool start(std::string& error) {
    for (auto& [name, pack] : packs_) {
      if (!pack.atStart) continue;
      if (!copyIn(pack, error)) return false;
      pack.state = PackState::Ready;
    }
    return true;
  }

 private:
  bool copyIn(const Pack& pack, std::string& error) const {
    for (const std::string& file : pack.files) {
      const fs::path to = fs::path(config_.targetDir) / file;
      std::error_code ec;
      // The result is not tested here: copy_file reuses `ec`, and it fails in turn when the folder
      // is not there.
      fs::create_directories(to.parent_path(), ec);
      // Overwriting lets a retry pass over files that an earlier, half-finished copy left behind.
      fs::copy_file(fs::path(config_.sourceDir) / file, to, fs::copy_options::overwrite_existing,
                    ec);
      if (ec) {
        error = "cannot copy " + file + ": " + ec.message();
        return false;
      }
    }
    return true;
  }

  StagedPacksConfig config_;
  std::map<std::string, Pack> packs_;
};

}  // namespace

std::unique_ptr<Packs> makeStagedPacks(const StagedPacksConfig& config, std::string& error) {
  const auto text = files::readFile(config.table);
  // Parsing without exceptions yields a discarded value for bad JSON, and an unread file yields
  // null. Neither is an object, so the test below refuses both.
  const nlohmann::json table =
      text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
  if (!table.is_object() || !table.contains("packs") || !table["packs"].is_array()) {
    error = "cannot read the packs table " + config.table;
    return nullptr;
  }
  struct Entry {
    std::string name;
    std::vector<std::string> patterns;
    bool atStart = false;
  };
  std::vector<Entry> entries;
  for (const auto& p : table["packs"]) {
    Entry e;
    e.name = p.value("name", "");
    e.atStart = p.value("atStart", false);
    if (p.contains("files") && p["files"].is_array())
      for (const auto& f : p["files"])
        if (f.is_string()) e.patterns.push_back(f.get<std::string>());
    if (e.name.empty()) {
      error = "a pack without a name in " + config.table;
      return nullptr;
    }
    entries.push_back(std::move(e));
  }

  std::map<std::string, Pack> packs;
  // Makes an entry even for a pack that ends up with no files, so that request() knows its name.
  for (const Entry& e : entries) packs[e.name].atStart = e.atStart;
  std::error_code ec;
  // A failed step sets `ec` and ends the loop; the check after it tells that apart from a finished
  // walk.
  for (auto it = fs::recursive_directory_iterator(config.sourceDir, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    // Relative and with forward slashes, the form in which the patterns are written.
    const std::string rel = fs::relative(it->path(), config.sourceDir).generic_string();
    std::vector<std::string> holders;
    for (const Entry& e : entries)
      for (const std::string& pattern : e.patterns)
        if (packPatternMatches(pattern, rel)) {
          holders.push_back(e.name);
          // One match is enough: a pack with two patterns that fit the same file must count as one
          // holder.
          break;
        }
    if (holders.size() != 1) {
      error = rel + (holders.empty() ? " is in no pack" : " is in more than one pack");
      return nullptr;
    }
    packs[holders.front()].files.push_back(rel);
  }
  if (ec) {
    error = "cannot read " + config.sourceDir + ": " + ec.message();
    return nullptr;
  }

  auto staged = std::make_unique<StagedPacks>(config, std::move(packs));
  if (!staged->start(error)) return nullptr;
  return staged;
}

}  // namespace engine
