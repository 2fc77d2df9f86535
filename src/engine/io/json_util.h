// JSON helpers shared by the save tables and the server client.
// Lists are addressed by position from 1, as the game's data counts them; a list with gaps is a
// JSON array with null in the gaps, so positions survive a save and a load.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine::json {

using Json = nlohmann::json;

// The parsed value, or nullopt for text that is not JSON. Never throws.
std::optional<Json> parse(std::string_view text) noexcept;

// Compact JSON text. Text fields that are not valid UTF-8 are written with replacement
// characters instead of throwing.
std::string dump(const Json& value);

// An object or an array: what the game calls a table.
bool isTable(const Json& value);
// A table with at least one entry.
bool isNonEmptyTable(const Json& value);

// Puts `value` at `position` (from 1) of `list`, growing it with null gaps. A `list` that is not
// an array is replaced by one. Position 0 is ignored.
void setAt(Json& list, std::size_t position, Json value);
// The value at `position` (from 1), or nullopt for a gap, a position past the end, or a `list`
// that is not an array.
std::optional<Json> at(const Json& list, std::size_t position);

}  // namespace engine::json
