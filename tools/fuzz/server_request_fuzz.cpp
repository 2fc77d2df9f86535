// libFuzzer target: the reference server's request handling apart from the sockets: the head,
// the path, the ranges, the POST methods and the log line escaping.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_common.h"
#include "http_request.h"
#include "log_sink.h"
#include "routes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t end = server::findHeadEnd(text);
  const auto parsed =
      server::parseRequestHead(text.substr(0, end == std::string_view::npos ? text.size() : end));
  if (parsed.head) {
    fuzz::check(!parsed.head->method.empty() && parsed.head->target[0] == '/');
    if (auto path = server::decodePath(parsed.head->target))
      fuzz::check(path->find('\0') == std::string::npos);
    if (const std::string* range = parsed.head->header("range")) {
      for (std::uint64_t fileSize : {0ull, 1ull, 1000ull, 1ull << 40}) {
        const auto r = server::parseRanges(*range, fileSize);
        fuzz::check(r.ranges.size() <= server::kMaxRanges);
        for (const auto& b : r.ranges) fuzz::check(b.first <= b.last && b.last < fileSize);
      }
    }
  }
  // The body of a POST, answered without a log file: lines only queue for stdout, which goes
  // nowhere so the fuzzer's own report stays readable.
  static server::LogSink* log = [] {
    ::dup2(::open("/dev/null", O_WRONLY), STDOUT_FILENO);
    return new server::LogSink("", 16);
  }();
  const std::string body(end == std::string_view::npos ? text : text.substr(end));
  const auto reply = server::answerMethod(body, 1014, *log);
  fuzz::check(reply.status == 200 || reply.status == 400 || reply.status == 500);
  const std::string line = server::oneLine(text);
  fuzz::check(line.find('\n') == std::string::npos && line.find('\r') == std::string::npos);
  fuzz::check(line.find("\xE2\x80\xA8") == std::string::npos);
  return 0;
}
