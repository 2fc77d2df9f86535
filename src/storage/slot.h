// Slots: nested records that mirror a path in the local user file. Objects are records keyed by
// text; arrays are lists by position (from 1) in which null means "nothing at this position".
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

namespace loom::localData {

// One step of a path: a record key or a list position (from 1).
struct Key {
  Key(const char* name) : step(std::string(name)) {}
  Key(std::string name) : step(std::move(name)) {}
  Key(int position) : step(static_cast<std::size_t>(position < 0 ? 0 : position)) {}
  std::variant<std::string, std::size_t> step;
};

// The slot that holds `leaf` at `path`, e.g. slot({"PlayData", id, 2, "score"}, 5000) to write
// or slot({"PlayData", id, 2, "score"}, true) to read.
nlohmann::json slot(std::initializer_list<Key> path, nlohmann::json leaf);

// Lays `slot` over `stored`: nested records and lists are merged, other values replace what is
// there, false (and null) is skipped.
void mergeSlot(nlohmann::json& stored, const nlohmann::json& slot);
// The stored value at the path that `slot` marks, or nullopt.
std::optional<nlohmann::json> readSlot(const nlohmann::json& stored, const nlohmann::json& slot);

}  // namespace loom::localData
