/*
 * Wraps the JSON library so that bad text gives an empty result, and maps positions counted from 1
 * to array indices from 0.
 */
#include "engine/io/json_util.h"

#include <utility>

namespace engine::json {

std::optional<Json> parse(std::string_view text) noexcept {
  try {
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
  } catch (...) {
    return std::nullopt;
  }
}

std::string dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool isTable(const Json& value) {
  return value.is_object() || value.is_array();
}

bool isNonEmptyTable(const Json& value) {
  return isTable(value) && !value.empty();
}

void setAt(Json& list, std::size_t position, Json value) {
  if (position == 0) return;
  // Whatever the value held before is dropped here.
  if (!list.is_array()) list = Json::array();
  while (list.size() < position) list.push_back(nullptr);
  // Position 3 in an empty list first grows it to three nulls, then fills index 2.
  list[position - 1] = std::move(value);
}

std::optional<Json> at(const Json& list, std::size_t position) {
  if (!list.is_array() || position == 0 || position > list.size()) return std::nullopt;
  const Json& v = list[position - 1];
  // Null marks a gap, so a stored null reads as absent.
  if (v.is_null()) return std::nullopt;
  return v;
}

}  // namespace engine::json
