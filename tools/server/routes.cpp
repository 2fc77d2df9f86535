/*
 * Turns a POST body, a track path or a site path into an answer without touching a socket. A POST
 * body is parsed, its method is looked up in a fixed table and then offered to the rankings, and
 * the result goes back as JSON. A path is first judged as text, for upward steps and a known type,
 * and only then resolved on disk, where links are followed and the result must still lie under the
 * base folder.
 */
#include "routes.h"

#include "rank_service.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

namespace server {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kMaxLogText = 2048;

// Both paths must be canonical, since this compares text only. The '/' test keeps a sibling out:
// with dir /srv/site, the file /srv/site2/a shares the first 9 characters but has '2' at index 9.
// The size test makes that index valid and also refuses the folder itself.
bool isInside(const fs::path& file, const fs::path& dir) {
  const std::string f = file.string();
  const std::string d = dir.string();
  return f.size() > d.size() && f.compare(0, d.size(), d) == 0 && f[d.size()] == '/';
}

// Empty pieces are kept so that callers can refuse them: "a//b" gives a, an empty segment and b,
// and "a/" ends with an empty one. The views point into `path` and must not outlive it.
std::vector<std::string_view> segmentsOf(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    out.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool leavesUpward(std::string_view path) {
  const auto segments = segmentsOf(path);
  return std::find(segments.begin(), segments.end(), "..") != segments.end();
}

// A track or catalogue name: letters, digits, '_' and '-', nothing hidden or ending in '~'.
bool isName(std::string_view s) {
  return !s.empty() && s.size() <= 128 && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The three kinds of track file, and their types.
const char* trackFileType(std::string_view relative) {
  const auto segments = segmentsOf(relative);
  // A name may hold no dot, so song.ogg passes while a.b.ogg and a bare .ogg do not.
  if (segments.size() == 1 && endsWith(segments[0], ".ogg") &&
      isName(segments[0].substr(0, segments[0].size() - 4)))
    return "audio/ogg";
  if (segments.size() != 2 || !isName(segments[0])) return nullptr;
  const std::string_view file = segments[1];
  if (file == "jacket.jpg") return "image/jpeg";
  // Two digits and .bms make exactly 6 characters, as in 07.bms. The casts matter because isdigit
  // is undefined for a negative char.
  if (file.size() == 6 && endsWith(file, ".bms") &&
      std::isdigit(static_cast<unsigned char>(file[0])) &&
      std::isdigit(static_cast<unsigned char>(file[1])))
    return "text/plain; charset=utf-8";
  return nullptr;
}

// The web site's own kinds of file.
const char* siteFileType(const std::string& extension) {
  // Keys match exactly, case included. .gz is absent, so a packed copy cannot be asked for by its
  // own name.
  static const std::map<std::string, const char*> types = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".css", "text/css; charset=utf-8"},
      {".data", "application/octet-stream"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".txt", "text/plain; charset=utf-8"},
      {".ogg", "audio/ogg"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".woff2", "font/woff2"},
  };
  const auto found = types.find(extension);
  return found == types.end() ? nullptr : found->second;
}

// `relative` below `base`, when it is a regular file inside it after links are followed.
std::variant<std::string, Reply> resolveInside(const fs::path& base, std::string_view relative) {
  std::error_code ec;
  // canonical fails when the file does not exist, hence the 404, and otherwise yields the
  // link-free path that isInside needs; `base` must have been through it too.
  const fs::path file = fs::canonical(base / fs::path(std::string(relative)), ec);
  if (ec) return errorReply(404, "not found");
  if (!isInside(file, base)) return errorReply(403, "path leaves the content root");
  if (!fs::is_regular_file(file, ec)) return errorReply(404, "not found");
  return file.string();
}

using Method = Reply (*)(const nlohmann::json& request, MethodContext& context);

Reply getVersion(const nlohmann::json&, MethodContext& context) {
  return {200, nlohmann::json{{"version", context.version}}.dump()};
}

Reply sendLog(const nlohmann::json& request, MethodContext& context) {
  const auto text = request.find("log");
  if (text == request.end() || !text->is_string())
    return errorReply(400, "sendLog needs a log text");
  // Asked only once the request has a text, so a malformed one never reaches the limiter.
  if (!context.logRate.take(context.address)) return errorReply(429, "too many log lines");
  const std::string& line = text->get_ref<const std::string&>();
  // The limit counts bytes, and the note comes on top of it: of 2050 bytes the first 2048 are
  // kept, followed by " [2 bytes cut]".
  const bool stored =
      line.size() <= kMaxLogText
          ? context.log.append(line)
          : context.log.append(std::string(line, 0, kMaxLogText) + " [" +
                               std::to_string(line.size() - kMaxLogText) + " bytes cut]");
  if (!stored) return errorReply(500, "cannot write the log");
  return {200, nlohmann::json{{"ok", true}}.dump()};
}

// New methods join here; each gets the parsed request object.
const std::map<std::string, Method, std::less<>>& methods() {
  static const std::map<std::string, Method, std::less<>> table = {
      {"getVersion", getVersion},
      {"sendLog", sendLog},
  };
  return table;
}

}  // namespace

Reply errorReply(int status, const std::string& message) {
  return {status, nlohmann::json{{"error", message}}.dump()};
}

Reply answerMethod(std::string_view body, MethodContext& context) {
  const nlohmann::json request = nlohmann::json::parse(body, nullptr, false);
  if (request.is_discarded()) return errorReply(400, "malformed JSON");
  if (!request.is_object()) return errorReply(400, "the request must be a JSON object");
  const auto method = request.find("method");
  if (method == request.end() || !method->is_string()) return errorReply(400, "missing method");
  const std::string& name = method->get_ref<const std::string&>();
  const auto found = methods().find(name);
  if (found == methods().end()) {
    // The table is tried first, so the rankings see just the names it lacks; an empty answer from
    // them falls through to the unknown method reply.
    if (context.rankings) {
      if (auto answer = context.rankings->handle(request, context.address))
        return {answer->status, answer->body.dump()};
    }
    return errorReply(400, "unknown method: " + name);
  }
  return found->second(request, context);
}

std::variant<StaticFile, Reply> findTrackFile(const std::string& root, std::string_view relative) {
  // Refuse ".." outright, before the file system is asked anything.
  if (leavesUpward(relative)) return errorReply(403, "path leaves the content root");
  const char* type = trackFileType(relative);
  if (!type) return errorReply(404, "not found");
  std::error_code ec;
  const fs::path base = fs::canonical(fs::path(root) / "DataDownload" / "TrackData", ec);
  if (ec) return errorReply(404, "not found");
  auto found = resolveInside(base, relative);
  if (auto* reply = std::get_if<Reply>(&found)) return *reply;
  return StaticFile{std::get<std::string>(found), type, false};
}

std::variant<StaticFile, Reply> findSiteFile(const std::string& site, std::string_view path,
                                             bool acceptsGzip) {
  if (path.empty() || path[0] != '/') return errorReply(404, "not found");
  std::string relative(path.substr(1));
  // "/" becomes index.html and "/docs/" becomes docs/index.html, while "/docs" has no extension
  // and ends as a 404 below.
  if (relative.empty() || relative.back() == '/') relative += "index.html";
  if (leavesUpward(relative)) return errorReply(403, "path leaves the content root");
  // Empty segments matter too: "//x" leaves "/x" here, and joining an absolute path to the base
  // would replace the base.
  for (std::string_view segment : segmentsOf(relative)) {
    // Hidden files (.git, .env) and editors' leftovers are no part of the site.
    if (segment.empty() || segment[0] == '.' || segment.back() == '~' ||
        segment.find('\\') != std::string_view::npos)
      return errorReply(404, "not found");
  }
  const char* type = siteFileType(fs::path(relative).extension().string());
  if (!type) return errorReply(404, "not found");
  std::error_code ec;
  const fs::path base = fs::canonical(site, ec);
  if (ec) return errorReply(404, "not found");
  if (acceptsGzip) {
    // The type stays that of the plain name: app.js may be served from app.js.gz as
    // text/javascript with gzip set. Any failure here, even a 403, falls back to the plain file.
    auto packed = resolveInside(base, relative + ".gz");
    if (auto* file = std::get_if<std::string>(&packed)) return StaticFile{*file, type, true};
  }
  auto found = resolveInside(base, relative);
  if (auto* reply = std::get_if<Reply>(&found)) return *reply;
  return StaticFile{std::get<std::string>(found), type, false};
}

}  // namespace server
