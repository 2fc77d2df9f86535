#include "storage/local_data.h"

#include <ctime>
#include <utility>

#include "engine/io/files.h"
#include "engine/log.h"
#include "storage/loadsave.h"

namespace loom::localData {
namespace {

std::function<void(const std::string&)>& serverLog() {
  static std::function<void(const std::string&)> sender;
  return sender;
}

nlohmann::json openFile() {
  auto table = loadsave::loadTable(LOCAL_USER_FILE);
  if (table && table->is_object()) return *table;
  // A file that is there but does not load may still hold progress that another passphrase or
  // a repair could bring back; keep it under a new name rather than overwrite it.
  loadsave::keepDamagedAside(LOCAL_USER_FILE, "Local user file");
  return createLocalID();
}

}  // namespace

bool setLocalData(const nlohmann::json& valueTable) {
  engine::log("setting local data..");
  nlohmann::json stored = openFile();
  mergeSlot(stored, valueTable);
  return loadsave::saveTable(stored, LOCAL_USER_FILE);
}

std::optional<nlohmann::json> getLocalData(const nlohmann::json& valueTable) {
  engine::log("getting local data..");
  return readSlot(openFile(), valueTable);
}

nlohmann::json createLocalID() {
  engine::log("Create Local ID");
  if (serverLog()) serverLog()("New User Account Detected.");
  nlohmann::json record = {{"dummy", true},
                           {"salt", static_cast<std::int64_t>(std::time(nullptr))}};
  loadsave::saveTable(record, LOCAL_USER_FILE);
  return record;
}

void setServerLogSender(std::function<void(const std::string&)> sender) {
  serverLog() = std::move(sender);
}

}  // namespace loom::localData
