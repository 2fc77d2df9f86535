/*
 * Finds a localized text by key in a tab-separated table and fills in its placeholders. A lookup
 * opens the plain copy in the caches directory, or has the shipped file deciphered into it first,
 * then settles the language and scans the rows from the top. The language is the caller's
 * argument, else what the installed source or the local value gives, else "kr".
 */
#include "content/text_table.h"

#include <array>
#include <charconv>
#include <cmath>
#include <fstream>

#include "base/number_text.h"
#include "content/shipped_assets.h"
#include "engine/io/files.h"
#include "engine/log.h"

namespace loom {

namespace {

std::string plainDecimal(double v) {
  // Whole values go through long long, so 4.0 gives "4". The finite test and the 1e15 bound keep
  // the cast within range, since converting NaN, infinity or a huge double to an integer is
  // undefined.
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
    return std::to_string(static_cast<long long>(v));
  return base::shortestFixed(v);
}

void replaceAll(std::string& text, std::string_view pattern, std::string_view replace) {
  // An empty pattern matches at every position, so the loop below would never end.
  if (pattern.empty()) return;
  // The search resumes behind the inserted text: with "<1>" replaced by "<1>a", "x<1>" becomes
  // "x<1>a" and the loop stops.
  for (size_t at = text.find(pattern); at != std::string::npos;
       at = text.find(pattern, at + replace.size())) {
    text.replace(at, pattern.size(), replace);
  }
}

}  // namespace

std::string Substitution::plainInteger(long long n) {
  return std::to_string(n);
}
std::string Substitution::plainReal(double v) {
  return plainDecimal(v);
}

std::string applySubstitutions(std::string text, const SubstitutionList& gTable) {
  // Order matters: if "<1>" becomes "<2>" and a later record turns "<2>" into "b", the text "<1>"
  // ends as "b".
  for (const Substitution& s : gTable) replaceAll(text, s.pattern, s.replace);
  return text;
}

namespace tsvParser {

namespace {

std::optional<std::string>& localCurLan() {
  static std::optional<std::string> lan;
  return lan;
}

CurLanSource& curLanSource() {
  static CurLanSource source;
  return source;
}

std::string settleLanguage(std::optional<std::string_view> lan) {
  if (lan) return std::string(*lan);
  if (auto current = curLan()) return *current;
  return "kr";
}

// Opens the caches copy of `asset`, deciphering the shipped file when the copy is missing.
std::ifstream openAsset(std::string_view asset, bool logMissingCopy) {
  const std::string name(asset);
  // Only a regular file counts as the copy: a FIFO or folder there would block or fail the read.
  const std::string copy = engine::files::pathFor(name, engine::Dir::Caches);
  if (engine::files::isReadableFile(copy)) {
    std::ifstream in(copy, std::ios::binary);
    // A copy that exists but does not open falls through and is deciphered anew.
    if (in.is_open()) return in;
  }
  if (logMissingCopy) engine::log("No File");
  return resourceManager::decryptResourceFile("textAsset/" + name, name);
}

}  // namespace

void setCurLanSource(CurLanSource source) {
  curLanSource() = std::move(source);
}
void setCurLan(std::optional<std::string> lan) {
  localCurLan() = std::move(lan);
}
std::optional<std::string> curLan() {
  // An installed source wins even when it gives no language: the local value is not consulted
  // then, and settleLanguage falls back to "kr".
  if (curLanSource()) return curLanSource()();
  return localCurLan();
}

std::optional<int> languageColumn(std::string_view lan) {
  if (lan == "kr") return 1;
  if (lan == "jp") return 2;
  if (lan == "en") return 3;
  if (lan == "id") return 4;
  return std::nullopt;
}

std::optional<std::string> lookupRow(std::istream& rows, std::string_view index,
                                     std::string_view lan, const SubstitutionList& gTable) {
  std::string line;
  while (std::getline(rows, line)) {
    // Tolerate tables saved with CR LF line ends: the CR would otherwise end up in the id text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t firstTab = line.find('\t');
    if (firstTab == std::string::npos) return std::string();  // a tab-less row ends the table
    // The key must equal the whole first column, case included. The first matching row decides, so
    // a later duplicate is never reached.
    if (std::string_view(line).substr(0, firstTab) != index) continue;

    // key, kr, jp, en, and everything after the fourth tab is the id column.
    std::array<std::string_view, 5> columns;
    std::string_view rest(line);
    // The row "k\tA\tB\tC\tD" splits into k, A, B, C and D, so "en" (column 3) picks C. The views
    // point into `line`, which must stay unchanged until the chosen column has been copied into
    // `text`.
    for (int c = 0; c < 4; ++c) {
      const size_t tab = rest.find('\t');
      if (tab == std::string_view::npos) return std::nullopt;  // fewer than four tabs
      columns[c] = rest.substr(0, tab);
      rest.remove_prefix(tab + 1);
    }
    columns[4] = rest;
    const auto column = languageColumn(lan);
    if (!column) return std::nullopt;
    std::string text(columns[*column]);
    // Line breaks are put in before the substitutions, so a "<n>" that arrives inside a
    // replacement value stays as written.
    replaceAll(text, "<n>", "\n");
    return applySubstitutions(std::move(text), gTable);
  }
  return std::nullopt;
}

std::optional<std::string> getString(std::string_view index, std::optional<std::string_view> lan,
                                     const SubstitutionList& gTable) {
  std::ifstream in = openAsset("system", false);
  const std::string language = settleLanguage(lan);
  if (!in.is_open()) {
    engine::log("no tsv");
    return std::nullopt;
  }
  return lookupRow(in, index, language, gTable);
}

std::optional<std::string> getAssetString(std::string_view asset, std::string_view index,
                                          std::optional<std::string_view> lan,
                                          const SubstitutionList& gTable) {
  std::ifstream in = openAsset(asset, true);
  const std::string language = settleLanguage(lan);
  if (!in.is_open()) {
    engine::log("no tsv " + std::string(asset));
    return std::nullopt;
  }
  return lookupRow(in, index, language, gTable);
}

}  // namespace tsvParser
}  // namespace loom
