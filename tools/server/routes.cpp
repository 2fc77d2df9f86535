#include "routes.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

namespace server {
namespace fs = std::filesystem;
namespace {

std::string contentTypeOf(const fs::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".ogg") return "audio/ogg";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".png") return "image/png";
  if (ext == ".bms" || ext == ".txt") return "text/plain; charset=utf-8";
  if (ext == ".json") return "application/json";
  return "application/octet-stream";
}

bool isInside(const fs::path& file, const fs::path& dir) {
  const std::string f = file.string();
  const std::string d = dir.string();
  return f.size() > d.size() && f.compare(0, d.size(), d) == 0 && f[d.size()] == '/';
}

}  // namespace

Reply errorReply(int status, const std::string& message) {
  return {status, nlohmann::json{{"error", message}}.dump()};
}

Reply answerMethod(std::string_view body, long long version, LogSink& log) {
  const nlohmann::json request = nlohmann::json::parse(body, nullptr, false);
  if (request.is_discarded()) return errorReply(400, "malformed JSON");
  if (!request.is_object()) return errorReply(400, "the request must be a JSON object");
  const auto method = request.find("method");
  if (method == request.end() || !method->is_string()) return errorReply(400, "missing method");
  const std::string name = method->get<std::string>();
  if (name == "getVersion") return {200, nlohmann::json{{"version", version}}.dump()};
  if (name == "sendLog") {
    const auto text = request.find("log");
    if (text == request.end() || !text->is_string())
      return errorReply(400, "sendLog needs a log text");
    if (!log.append(text->get<std::string>())) return errorReply(500, "cannot write the log");
    return {200, nlohmann::json{{"ok", true}}.dump()};
  }
  return errorReply(400, "unknown method: " + name);
}

std::variant<TrackFile, Reply> findTrackFile(const std::string& root, std::string_view relative) {
  // Refuse ".." outright, before the file system is asked anything.
  std::stringstream segments{std::string(relative)};
  for (std::string segment; std::getline(segments, segment, '/');) {
    if (segment == "..") return errorReply(403, "path leaves the content root");
  }
  if (relative.empty() || relative.find('\0') != std::string_view::npos ||
      relative.find('\\') != std::string_view::npos) {
    return errorReply(404, "not found");
  }
  std::error_code ec;
  const fs::path base = fs::canonical(fs::path(root) / "DataDownload" / "TrackData", ec);
  if (ec) return errorReply(404, "not found");
  const fs::path file = fs::canonical(base / fs::path(std::string(relative)), ec);
  if (ec) return errorReply(404, "not found");
  if (!isInside(file, base)) return errorReply(403, "path leaves the content root");
  if (!fs::is_regular_file(file, ec)) return errorReply(404, "not found");
  return TrackFile{file.string(), contentTypeOf(file)};
}

}  // namespace server
