// The bytes of a save table, without any file work: shared by `loadsave` and the table tool.
#pragma once

#include <cstddef>

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace loom::loadsave {

// A table file is never larger than this; a bigger one reads as damaged.
inline constexpr std::size_t kMaxTableBytes = 4u << 20;

inline constexpr const char* OWNER_FILE = "odb";

// The build's default passphrase. Never log it.
std::string_view defaultPassphrase();

// Cipher text of the table's JSON text.
std::string encodeTable(const nlohmann::json& table, std::string_view passphrase);
// The table held by cipher text, or nullopt when it does not decipher, is not JSON or is not a
// table.
std::optional<nlohmann::json> decodeTable(std::string_view bytes, std::string_view passphrase);
// A plain JSON table with at least one entry, as an earlier build stored them; else nullopt.
std::optional<nlohmann::json> decodePlainTable(std::string_view bytes);

// The owner passphrase held by the bytes of an owner file (absent file: nullopt), else the
// default passphrase.
std::string ownerPassphraseFrom(const std::optional<std::string>& ownerFileBytes);

// The two attempts of a load: `first`, then the default passphrase unless `first` was it.
std::optional<nlohmann::json> decodeStored(std::string_view bytes, std::string_view first);

}  // namespace loom::loadsave
