#include "storage/local_data.h"

#include <ctime>
#include <filesystem>
#include <system_error>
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

// A file that is there but does not load may still hold progress that another passphrase or a
// repair could bring back; keep it under a new name rather than overwrite it.
void keepDamagedAside() {
  namespace fs = std::filesystem;
  const std::string path = engine::files::pathFor(LOCAL_USER_FILE);
  if (!engine::files::exists(path)) return;
  const std::string base = path + ".damaged-" + std::to_string(std::time(nullptr));
  std::string aside = base;
  for (int n = 2; engine::files::exists(aside); ++n) aside = base + "-" + std::to_string(n);
  std::error_code ec;
  fs::rename(path, aside, ec);
  if (ec)
    engine::log("Local user file damaged and could not be kept: " + ec.message());
  else
    engine::log("Local user file damaged, kept as " + fs::path(aside).filename().string());
}

nlohmann::json openFile() {
  auto table = loadsave::loadTable(LOCAL_USER_FILE);
  if (table && table->is_object()) return *table;
  keepDamagedAside();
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
