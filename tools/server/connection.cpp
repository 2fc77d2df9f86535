/*
 * Answers HTTP requests one after another on a single stream. serveConnection collects a head and
 * its body in a buffer that outlives the request, then hands both to a fresh Exchange, which
 * routes them to the method handler or to a track file and writes the answer. The Exchange's
 * keepAlive flag goes into the response head and afterwards decides whether the loop goes on, so
 * it has to be settled before anything is sent. A false result from a write ends the connection,
 * since the client may have received only part of an answer.
 */
#include "connection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <nlohmann/json.hpp>
#include <variant>

#include "http_request.h"
#include "routes.h"

namespace server {
namespace {

constexpr int kMaxRequestsPerConnection = 100;
// Bounds the memory a download takes, whatever the size of the file.
constexpr std::size_t kChunk = 64 * 1024;
constexpr const char* kTrackPrefix = "/DataDownload/TrackData/";
constexpr const char* kBoundary = "TENVRA-BYTERANGES";

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 411:
      return "Length Required";
    case 413:
      return "Content Too Large";
    case 416:
      return "Range Not Satisfiable";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "Unknown";
  }
}

// `extra` holds whole header lines, each with its own CRLF, because the CRLF after it is the blank
// line that ends the head.
std::string head(int status, const std::string& contentType, std::uint64_t length, bool keepAlive,
                 const std::string& extra = "") {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason(status) +
         "\r\nContent-Type: " + contentType + "\r\nContent-Length: " + std::to_string(length) +
         "\r\nConnection: " + (keepAlive ? "keep-alive" : "close") + "\r\n" + extra + "\r\n";
}

// The state of one request and its answer. keepAlive starts out false, so an error sent before the
// head is parsed announces a close.
struct Exchange {
  Stream& stream;
  const ServeConfig& config;
  bool keepAlive = false;
  bool headOnly = false;

  // A HEAD answer still carries the Content-Length of the body it leaves out.
  bool send(const Reply& reply, const std::string& extra = "") {
    std::string out = head(reply.status, reply.contentType, reply.body.size(), keepAlive, extra);
    if (!headOnly) out += reply.body;
    return stream.writeAll(out, config.stallTimeoutMs);
  }

  // Streams [first, last] of the open file in chunks, never holding more than one.
  bool sendSpan(int fd, std::uint64_t first, std::uint64_t last, std::string& buffer) {
    buffer.resize(kChunk);
    // `last` is inclusive and `at` advances by what was really read, so a short read only costs
    // another round. A span of 0 to 99999 goes out as 65536 and then 34464 bytes.
    for (std::uint64_t at = first; at <= last;) {
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, last - at + 1));
      const ssize_t n = ::pread(fd, buffer.data(), want, static_cast<off_t>(at));
      if (n <= 0) return false;  // the file shrank under us: the length already sent is wrong
      if (!stream.writeAll({buffer.data(), static_cast<std::size_t>(n)}, config.stallTimeoutMs))
        return false;
      at += static_cast<std::uint64_t>(n);
    }
    return true;
  }

  bool sendFile(const TrackFile& file, const RequestHead& request) {
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer. The type and size are
    // then taken from the descriptor, so they belong to the very file that is sent.
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      if (fd >= 0) ::close(fd);
      return send(errorReply(404, "not found"));
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    RangeResult ranges;
    if (const std::string* range = request.header("range")) ranges = parseRanges(*range, size);
    std::string buffer;
    bool ok = true;
    if (ranges.verdict == RangeVerdict::Unsatisfiable) {
      // The 416 names the full size, from which the client can work out a range that fits.
      ok = send(errorReply(416, "range not satisfiable"),
                "Content-Range: bytes */" + std::to_string(size) + "\r\n");
    } else if (ranges.verdict == RangeVerdict::Whole) {
      // An empty file has to skip sendSpan: size - 1 would wrap round to the largest 64-bit value.
      ok = stream.writeAll(head(200, file.contentType, size, keepAlive, "Accept-Ranges: bytes\r\n"),
                           config.stallTimeoutMs) &&
           (headOnly || size == 0 || sendSpan(fd, 0, size - 1, buffer));
    } else if (ranges.ranges.size() == 1) {
      const ByteRange& r = ranges.ranges[0];
      // Both ends of a range count, so bytes 0-499 of a 1000-byte file give a length of 500 and
      // "bytes 0-499/1000".
      ok = stream.writeAll(
               head(206, file.contentType, r.last - r.first + 1, keepAlive,
                    "Accept-Ranges: bytes\r\nContent-Range: bytes " + std::to_string(r.first) +
                        "-" + std::to_string(r.last) + "/" + std::to_string(size) + "\r\n"),
               config.stallTimeoutMs) &&
           (headOnly || sendSpan(fd, r.first, r.last, buffer));
    } else {
      // The part heads are built before anything is sent, because Content-Length must cover them,
      // the spans and the closing delimiter.
      std::vector<std::string> partHeads;
      std::uint64_t length = 0;
      for (const ByteRange& r : ranges.ranges) {
        partHeads.push_back(std::string("\r\n--") + kBoundary +
                            "\r\nContent-Type: " + file.contentType + "\r\nContent-Range: bytes " +
                            std::to_string(r.first) + "-" + std::to_string(r.last) + "/" +
                            std::to_string(size) + "\r\n\r\n");
        length += partHeads.back().size() + (r.last - r.first + 1);
      }
      // The tail counts towards the length too: 4 bytes, the 17 of the boundary and 4 more make
      // 25.
      const std::string tail = std::string("\r\n--") + kBoundary + "--\r\n";
      length += tail.size();
      ok = stream.writeAll(head(206, std::string("multipart/byteranges; boundary=") + kBoundary,
                                length, keepAlive, "Accept-Ranges: bytes\r\n"),
                           config.stallTimeoutMs);
      // Parts go out in the order they were summed, and the first failed write stops the rest. For
      // HEAD the length is announced but no part follows.
      for (std::size_t i = 0; ok && !headOnly && i < ranges.ranges.size(); ++i) {
        ok = stream.writeAll(partHeads[i], config.stallTimeoutMs) &&
             sendSpan(fd, ranges.ranges[i].first, ranges.ranges[i].last, buffer);
      }
      if (ok && !headOnly) ok = stream.writeAll(tail, config.stallTimeoutMs);
    }
    ::close(fd);
    return ok;
  }

  bool dispatch(const RequestHead& request, const std::string& body) {
    const std::optional<std::string> path = decodePath(request.target);
    if (!path) return send(errorReply(400, "malformed path"));
    // Set ahead of the routing below, so that a 404 to a HEAD request also goes without its body.
    headOnly = request.method == "HEAD";
    if (request.method == "POST") {
      if (*path != "/") return send(errorReply(404, "not found"));
      return send(answerMethod(body, config.version, *config.log));
    }
    if (request.method != "GET" && request.method != "HEAD") {
      keepAlive = false;
      return send(errorReply(405, "method not allowed"), "Allow: GET, HEAD, POST\r\n");
    }
    const std::string prefix = kTrackPrefix;
    // A path shorter than the prefix simply compares unequal. Past this check the path is at least
    // as long as the prefix, so the substr below cannot throw.
    if (path->compare(0, prefix.size(), prefix) != 0) return send(errorReply(404, "not found"));
    auto found = findTrackFile(config.root, std::string_view(*path).substr(prefix.size()));
    if (auto* reply = std::get_if<Reply>(&found)) return send(*reply);
    return sendFile(std::get<TrackFile>(found), request);
  }
};

}  // namespace

// Needs no Stream or Exchange: the caller gets the finished bytes and writes them itself.
std::string busyAnswer(const std::string& why) {
  const std::string body = nlohmann::json{{"error", why}}.dump();
  return head(503, "application/json", body.size(), false, "Retry-After: 1\r\n") + body;
}

void serveConnection(Stream& stream, const ServeConfig& config, const std::atomic<bool>& stopping) {
  // Kept across requests, since one read may bring the end of one request and the start of the
  // next.
  std::string buffer;
  char chunk[16 * 1024];
  for (int served = 0; served < kMaxRequestsPerConnection && !stopping; ++served) {
    Exchange exchange{stream, config};
    // One deadline covers the wait, the head and the body, so a client that trickles bytes does
    // not gain time with each read.
    const auto deadline = Clock::now() + std::chrono::milliseconds(config.requestTimeoutMs);
    // Searched before reading, because a pipelined request may already be complete in the buffer
    // and a read would then wait for nothing.
    std::size_t headEnd = findHeadEnd(buffer);
    while (headEnd == std::string::npos) {
      // Checked before each read, so the buffer outgrows the limit by at most one 16 KiB chunk.
      if (buffer.size() > kMaxHeadBytes) {
        exchange.send(errorReply(431, "request head too large"));
        return;
      }
      const long n = stream.readSome(chunk, sizeof chunk, deadline);
      if (n <= 0) {
        // A client that started a request and did not finish it in time is told so.
        if (n < 0 && !buffer.empty() && Clock::now() >= deadline)
          exchange.send(errorReply(408, "request timed out"));
        return;
      }
      buffer.append(chunk, static_cast<std::size_t>(n));
      headEnd = findHeadEnd(buffer);
    }
    HeadResult parsed = parseRequestHead(std::string_view(buffer).substr(0, headEnd));
    if (!parsed.head) {
      exchange.send(errorReply(parsed.status, parsed.error));
      return;
    }
    const RequestHead& request = *parsed.head;
    exchange.keepAlive = request.keepAlive();
    // Only Content-Length tells where a body ends here. With another framing the next request
    // could not be found, so the connection closes.
    if (request.header("transfer-encoding")) {
      exchange.keepAlive = false;
      exchange.send(errorReply(501, "chunked requests are not accepted"));
      return;
    }
    std::uint64_t length = 0;
    if (const std::string* text = request.header("content-length")) {
      auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), length);
      // The whole value must be digits: "12abc" stops early, while an empty or overflowing value
      // sets `ec`.
      if (ec != std::errc() || ptr != text->data() + text->size()) {
        exchange.keepAlive = false;
        exchange.send(errorReply(400, "bad Content-Length"));
        return;
      }
    }
    // Refused before any more of the body is read. The unread rest would be taken for the next
    // request, hence the close.
    if (length > kMaxBodyBytes) {
      exchange.keepAlive = false;
      exchange.send(errorReply(413, "request body too large"));
      return;
    }
    while (buffer.size() - headEnd < length) {
      const long n = stream.readSome(chunk, sizeof chunk, deadline);
      if (n <= 0) {
        if (n < 0 && Clock::now() >= deadline) {
          exchange.keepAlive = false;
          exchange.send(errorReply(408, "request timed out"));
        }
        return;
      }
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    const std::string body = buffer.substr(headEnd, static_cast<std::size_t>(length));
    // Removes exactly this request. With a 120-byte head, a 30-byte body and 200 bytes buffered,
    // 50 stay for the next round.
    buffer.erase(0, headEnd + static_cast<std::size_t>(length));
    // Has to come before dispatch, so that the hundredth answer, or the one sent while stopping,
    // already says "Connection: close".
    if (served + 1 >= kMaxRequestsPerConnection || stopping) exchange.keepAlive = false;
    if (!exchange.dispatch(request, body) || !exchange.keepAlive) return;
  }
}

}  // namespace server
