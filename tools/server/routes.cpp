#include "routes.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace server {
namespace fs = std::filesystem;
namespace {

Reply error(int status, const std::string& message) {
  return {status, nlohmann::json{{"error", message}}.dump()};
}

std::string timestamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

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

std::string oneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool LogSink::append(std::string_view text) {
  const std::string line = timestamp() + " " + oneLine(text);
  std::lock_guard<std::mutex> lock(mutex_);
  std::cout << line << std::endl;
  if (file_.empty()) return true;
  std::ofstream out(file_, std::ios::app | std::ios::binary);
  out << line << '\n';
  out.flush();
  return static_cast<bool>(out);
}

Reply answerMethod(std::string_view body, long long version, LogSink& log) {
  const nlohmann::json request = nlohmann::json::parse(body, nullptr, false);
  if (request.is_discarded()) return error(400, "malformed JSON");
  if (!request.is_object()) return error(400, "the request must be a JSON object");
  const auto method = request.find("method");
  if (method == request.end() || !method->is_string()) return error(400, "missing method");
  const std::string name = method->get<std::string>();
  if (name == "getVersion") return {200, nlohmann::json{{"version", version}}.dump()};
  if (name == "sendLog") {
    const auto text = request.find("log");
    if (text == request.end() || !text->is_string()) return error(400, "sendLog needs a log text");
    if (!log.append(text->get<std::string>())) return error(500, "cannot write the log");
    return {200, nlohmann::json{{"ok", true}}.dump()};
  }
  return error(400, "unknown method: " + name);
}

Reply serveTrackFile(const std::string& root, std::string_view relative) {
  // Refuse ".." outright, before the file system is asked anything.
  std::stringstream segments{std::string(relative)};
  for (std::string segment; std::getline(segments, segment, '/');) {
    if (segment == "..") return error(403, "path leaves the content root");
  }
  if (relative.empty() || relative.find('\0') != std::string_view::npos ||
      relative.find('\\') != std::string_view::npos) {
    return error(404, "not found");
  }
  std::error_code ec;
  const fs::path base = fs::canonical(fs::path(root) / "DataDownload" / "TrackData", ec);
  if (ec) return error(404, "not found");
  const fs::path file = fs::canonical(base / fs::path(std::string(relative)), ec);
  if (ec) return error(404, "not found");
  if (!isInside(file, base)) return error(403, "path leaves the content root");
  if (!fs::is_regular_file(file, ec)) return error(404, "not found");
  std::ifstream in(file, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  if (!in && !in.eof()) return error(500, "cannot read the file");
  return {200, data.str(), contentTypeOf(file)};
}

}  // namespace server
