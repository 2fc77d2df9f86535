#include "storage/slot.h"

#include <vector>

#include "engine/io/json_util.h"

namespace loom::localData {
namespace {

using nlohmann::json;

bool skipped(const json& v) {
  return v.is_null() || (v.is_boolean() && !v.get<bool>());
}

void mergeValue(json& target, const json& value) {
  if (value.is_structured()) {
    if (value.is_object() != target.is_object() || !target.is_structured())
      target = value.is_object() ? json::object() : json::array();
    mergeSlot(target, value);
  } else {
    target = value;
  }
}

std::optional<json> readValue(const json* stored, const json& value) {
  if (value.is_structured()) return readSlot(stored ? *stored : json::object(), value);
  if (!stored || stored->is_null()) return std::nullopt;
  return *stored;
}

}  // namespace

json slot(std::initializer_list<Key> path, json leaf) {
  std::vector<const Key*> steps;
  for (const Key& k : path) steps.push_back(&k);
  json node = std::move(leaf);
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    json parent;
    if (const auto* name = std::get_if<std::string>(&(*it)->step))
      parent[*name] = std::move(node);
    else
      engine::json::setAt(parent, std::get<std::size_t>((*it)->step), std::move(node));
    node = std::move(parent);
  }
  return node;
}

void mergeSlot(json& stored, const json& slot) {
  if (slot.is_object()) {
    if (!stored.is_object()) stored = json::object();
    for (const auto& [key, value] : slot.items()) {
      if (skipped(value)) continue;
      mergeValue(stored[key], value);
    }
  } else if (slot.is_array()) {
    if (!stored.is_array()) stored = json::array();
    for (std::size_t i = 0; i < slot.size(); ++i) {
      if (skipped(slot[i])) continue;
      if (stored.size() <= i) engine::json::setAt(stored, i + 1, nullptr);
      mergeValue(stored[i], slot[i]);
    }
  }
}

std::optional<json> readSlot(const json& stored, const json& slot) {
  if (slot.is_object()) {
    for (const auto& [key, value] : slot.items()) {
      if (skipped(value)) continue;
      const json* next = nullptr;
      if (stored.is_object())
        if (auto it = stored.find(key); it != stored.end()) next = &*it;
      return readValue(next, value);
    }
  } else if (slot.is_array()) {
    for (std::size_t i = 0; i < slot.size(); ++i) {
      if (skipped(slot[i])) continue;
      const json* next = stored.is_array() && i < stored.size() ? &stored[i] : nullptr;
      return readValue(next, slot[i]);
    }
  }
  return std::nullopt;
}

}  // namespace loom::localData
