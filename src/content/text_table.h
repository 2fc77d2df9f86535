// Localized text lookups (`tsvParser`). A text asset is a tab-separated table: one row per key,
// columns key, kr, jp, en, id. Lookups read the asset's deciphered copy in the caches directory
// from the top every time (nothing stays in memory) and decipher it from the resource directory
// first when the copy is missing.
#pragma once

#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace loom {

// One placeholder replacement: every `pattern` ("<1>") in the text becomes `replace`.
struct Substitution {
  std::string pattern;
  std::string replace;

  Substitution(std::string p, std::string r) : pattern(std::move(p)), replace(std::move(r)) {}
  Substitution(std::string p, const char* r) : pattern(std::move(p)), replace(r) {}
  // Numbers are written in plain decimal form: 4 → "4", 2.5 → "2.5", never "4.000000" or "1e+06".
  template <typename N, std::enable_if_t<std::is_arithmetic_v<N> && !std::is_same_v<N, bool> &&
                                             !std::is_same_v<N, char>,
                                         int> = 0>
  Substitution(std::string p, N n) : pattern(std::move(p)), replace(plainNumber(n)) {}

 private:
  template <typename N>
  static std::string plainNumber(N n) {
    if constexpr (std::is_integral_v<N>)
      return plainInteger(static_cast<long long>(n));
    else
      return plainReal(static_cast<double>(n));
  }
  static std::string plainInteger(long long n);
  static std::string plainReal(double v);
};
using SubstitutionList = std::vector<Substitution>;

// Applies the list in order; later records see the result of earlier ones. Replaced text is not
// searched again, so a replacement that contains its own pattern cannot loop.
std::string applySubstitutions(std::string text, const SubstitutionList& gTable);

namespace tsvParser {

// The current language `curLan` ("kr", "jp", "en", or absent until the player chose one).
// It belongs to gameContext: the app installs a source that reads it from there. Until a source
// is installed, lookups use the value set with setCurLan.
using CurLanSource = std::function<std::optional<std::string>()>;
void setCurLanSource(CurLanSource source);  // an empty function restores the local value
void setCurLan(std::optional<std::string> lan);
std::optional<std::string> curLan();

// Column of a language code: kr 1, jp 2, en 3, id 4; nullopt for any other code.
std::optional<int> languageColumn(std::string_view lan);

// Looks `index` up in the asset "system". `lan` absent: curLan, else "kr".
// Gives the text ("<n>" turned into line breaks, then substituted), possibly empty, or nullopt
// when the key is not in the asset, its row is malformed or the language has no column.
std::optional<std::string> getString(std::string_view index,
                                     std::optional<std::string_view> lan = std::nullopt,
                                     const SubstitutionList& gTable = {});

// The same lookup in the asset named `asset`.
std::optional<std::string> getAssetString(std::string_view asset, std::string_view index,
                                          std::optional<std::string_view> lan = std::nullopt,
                                          const SubstitutionList& gTable = {});

// The row scan on already-open table text, for tools and tests: same rules as above.
std::optional<std::string> lookupRow(std::istream& rows, std::string_view index,
                                     std::string_view lan, const SubstitutionList& gTable = {});

}  // namespace tsvParser
}  // namespace loom
