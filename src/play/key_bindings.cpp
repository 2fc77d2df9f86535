/*
 * Turns a text of rebindings into a complete key table and holds the one table that is in force.
 * Loading reads the file, parses it and hands the result to setKeyBindings. Parsing has two
 * stages: each line is first checked on its own, then clashes between entries are settled over all
 * the lines that passed. Lookups through boundKey read the shared table, which starts out as the
 * defaults, so they also work before anything has been loaded.
 */
#include "play/key_bindings.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "engine/io/files.h"
#include "engine/log.h"

namespace loom {
namespace {

KeyTable defaults() {
  KeyTable t;
  for (size_t i = 0; i < keyConfig.size(); ++i) t[i] = std::string(keyConfig[i].key);
  return t;
}

KeyTable& current() {
  static KeyTable table = defaults();
  return table;
}

// The result still points into the caller's text. Whitespace includes the "\r" left by Windows
// line ends. The casts are needed because std::isspace is undefined for negative char values.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The match is exact, case included: only the key side of a line is lowered, so "lane_1" names no
// entry.
std::optional<size_t> entryIndex(std::string_view entry) {
  for (size_t i = 0; i < keyConfig.size(); ++i)
    if (keyConfig[i].entry == entry) return i;
  return std::nullopt;
}

// A line that passed its own checks. `text` points into the text being parsed and must not outlive
// it, while `key` is a lowered copy.
struct Line {
  int number;
  std::string_view text;
  size_t entry;
  std::string key;
};

std::string shownLine(int number, std::string_view text) {
  return "line " + std::to_string(number) + " (" + engine::quoted(text) + ")";
}

// Past this many, the lines left out are counted, not listed.
constexpr size_t kIgnoredLogged = 20;

}  // namespace

ParsedKeyBindings parseKeyBindings(std::string_view text) {
  ParsedKeyBindings out{defaults(), {}};
  std::vector<Line> lines;
  int number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view raw = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++number;
    if (raw.empty() || raw.front() == '#') continue;
    auto ignore = [&](const std::string& why) {
      out.ignored.push_back(shownLine(number, raw) + ": " + why);
    };
    // The first "=" splits the line, so "GATE = =" binds the key "=".
    const size_t eq = raw.find('=');
    if (eq == std::string_view::npos) {
      ignore("expected ENTRY = key");
      continue;
    }
    const std::string_view entry = trim(raw.substr(0, eq));
    std::string key(trim(raw.substr(eq + 1)));
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto index = entryIndex(entry);
    if (!index) {
      ignore("no such entry");
    } else if (key.empty()) {
      ignore("no key name");
    } else if (key == KEY_PAUSE || key == KEY_FORCE_CLEAR || key == KEY_FORCE_FAIL) {
      ignore("the play keeps \"" + engine::quoted(key) + "\" for itself");
    } else {
      lines.push_back({number, raw, *index, key});
    }
  }
  // Apply every line, then drop the later of two lines that give one key to two entries
  // (a line whose entry would clash with another entry's default goes too) until none clash.
  // Only the last kept line of each entry is in force, so a drop just uncovers the line before
  // it: each round costs the few entries, not the whole file.
  std::vector<std::vector<size_t>> byEntry(keyConfig.size());
  for (size_t i = 0; i < lines.size(); ++i) byEntry[lines[i].entry].push_back(i);
  // Clashes are looked for only once every line is in, so a swap works: "LANE_1 = f" with "LANE_2
  // = s" keeps both, though either alone would hit the other's default.
  KeyTable t = defaults();
  std::vector<int> from(keyConfig.size(), -1);  // line that set each entry
  // Brings one entry back in step with its last kept line, or with its default when none is left.
  // Earlier lines for the same entry are overridden without a message.
  auto settle = [&](size_t e) {
    from[e] = byEntry[e].empty() ? -1 : static_cast<int>(byEntry[e].back());
    t[e] = from[e] < 0 ? std::string(keyConfig[e].key) : lines[byEntry[e].back()].key;
  };
  for (size_t e = 0; e < t.size(); ++e) settle(e);
  for (bool clash = true; clash;) {
    clash = false;
    for (size_t a = 0; a < t.size() && !clash; ++a)
      for (size_t b = a + 1; b < t.size() && !clash; ++b) {
        if (t[a] != t[b]) continue;
        const int drop = std::max(from[a], from[b]);  // defaults never clash with each other
        const Line& l = lines[static_cast<size_t>(drop)];
        out.ignored.push_back(shownLine(l.number, l.text) + ": \"" + engine::quoted(l.key) +
                              "\" is already the key of " +
                              std::string(keyConfig[drop == from[a] ? b : a].entry));
        byEntry[l.entry].pop_back();
        settle(l.entry);
        clash = true;
      }
  }
  out.keys = t;
  return out;
}

void loadKeyBindings() {
  const std::string path =
      engine::files::pathFor(std::string(kKeyBindingsFile), engine::Dir::Documents);
  // A missing file and a failed read end alike: the defaults replace whatever was in force.
  const std::optional<std::string> text =
      engine::files::exists(path) ? engine::files::readFile(path) : std::nullopt;
  if (!text) return setKeyBindings(defaults());
  ParsedKeyBindings parsed = parseKeyBindings(*text);
  // With 23 ignored lines, 20 are listed and the closing message counts 3.
  for (size_t i = 0; i < parsed.ignored.size() && i < kIgnoredLogged; ++i)
    engine::log("Key bindings: ignored " + parsed.ignored[i]);
  if (parsed.ignored.size() > kIgnoredLogged)
    engine::log("Key bindings: ignored " + std::to_string(parsed.ignored.size() - kIgnoredLogged) +
                " more lines");
  setKeyBindings(parsed.keys);
}

void setKeyBindings(const KeyTable& keys) {
  current() = keys;
}

// The view points into the current table, so a later setKeyBindings can invalidate it: use it at
// once or copy it.
std::string_view boundKey(std::string_view entry) {
  const auto index = entryIndex(entry);
  return index ? std::string_view(current()[*index]) : std::string_view{};
}

}  // namespace loom
