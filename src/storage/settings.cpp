#include "storage/settings.h"

#include <chrono>
#include <utility>

#include "storage/loadsave.h"

namespace loom::settings {
namespace {

std::function<std::int64_t()>& clock() {
  static std::function<std::int64_t()> source = [] {
    static const auto start = std::chrono::steady_clock::now();
    return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - start)
                                         .count());
  };
  return source;
}

const SettingEntry* entryFor(std::string_view prop) {
  const auto& tables = settingTables();
  auto it = tables.find(prop);
  return it == tables.end() ? nullptr : &it->second;
}

}  // namespace

std::optional<nlohmann::json> getSettingValue(std::string_view prop) {
  const SettingEntry* entry = entryFor(prop);
  if (!entry) return std::nullopt;
  auto record = loadsave::loadTable(entry->hash);
  if (!record || !record->is_object()) return std::nullopt;
  auto it = record->find("value");
  if (it == record->end() || it->is_null()) return std::nullopt;
  return *it;
}

std::optional<nlohmann::json> setSettingValue(std::string_view prop,
                                              std::optional<nlohmann::json> value) {
  const SettingEntry* entry = entryFor(prop);
  if (!entry) return std::nullopt;
  auto record = loadsave::loadTable(entry->hash);
  if (!record || !record->is_object()) {
    // Counters live in settings too; a damaged file is kept, not silently replaced.
    loadsave::keepDamagedAside(entry->hash, "Setting " + std::string(prop));
    record = nlohmann::json{{"salt", entry->hash}};
  }
  if (value && !value->is_null())
    (*record)["value"] = *value;
  else
    record->erase("value");
  if (!loadsave::saveTable(*record, entry->hash)) return std::nullopt;
  return value;
}

void checkSettingFile() {
  for (const auto& [name, entry] : settingTables())
    if (!getSettingValue(name)) setSettingValue(name, entry.defaultValue);
}

bool createDocFile(std::string_view name) {
  return loadsave::saveTable({{"dummy", true}, {"salt", clock()()}}, name);
}

bool isDocExists(std::string_view name) {
  return loadsave::loadTable(name).has_value();
}

void setClock(std::function<std::int64_t()> millisecondsSinceStart) {
  if (millisecondsSinceStart) clock() = std::move(millisecondsSinceStart);
}

}  // namespace loom::settings
