// libFuzzer target: the reference server's request handling apart from the sockets: the path,
// the ranges, the file rules, the POST methods and the log line escaping.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_common.h"
#include "http_request.h"
#include "log_rate.h"
#include "log_sink.h"
#include "routes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = text.find('\n');
  const std::string_view first = text.substr(0, newline);
  const std::string_view rest =
      newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
  if (auto path = server::decodePath(first)) {
    fuzz::check(path->find('\0') == std::string::npos);
    // Nothing is found in a folder that does not exist, whatever the path.
    auto track = server::findTrackFile("/nonexistent-root", *path);
    fuzz::check(std::holds_alternative<server::Reply>(track));
    auto site = server::findSiteFile("/nonexistent-site", "/" + *path, true);
    fuzz::check(std::holds_alternative<server::Reply>(site));
  }
  for (std::uint64_t fileSize : {0ull, 1ull, 1000ull, 1ull << 40}) {
    const auto r = server::parseRanges(first, fileSize);
    fuzz::check(r.ranges.size() <= server::kMaxRanges);
    for (const auto& b : r.ranges) fuzz::check(b.first <= b.last && b.last < fileSize);
  }
  // The body of a POST, answered without a log file: lines only queue for stdout, which goes
  // nowhere so the fuzzer's own report stays readable.
  static server::LogSink* log = [] {
    ::dup2(::open("/dev/null", O_WRONLY), STDOUT_FILENO);
    return new server::LogSink("", {1 << 20, 1 << 16});
  }();
  static server::RateLimiter rate(1e9, 1e9);
  server::MethodContext context{1014, *log, rate, "127.0.0.1"};
  const auto reply = server::answerMethod(rest, context);
  fuzz::check(reply.status == 200 || reply.status == 400 || reply.status == 500);
  const std::string line = server::oneLine(text);
  fuzz::check(line.find('\n') == std::string::npos && line.find('\r') == std::string::npos);
  fuzz::check(line.find("\xE2\x80\xA8") == std::string::npos);
  return 0;
}
