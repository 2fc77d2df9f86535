/*
 * Serves HTTP or HTTPS through libmicrohttpd, whose callbacks lead back to one shared State. A
 * connection gets a table handle when it opens; a request's first callback creates its Request,
 * later ones gather the body, and the last one dispatches to a method answer, a track file or a
 * site file. Each answer ends in queue(), which adds the common headers and gives up the response.
 * The completion callback then frees the Request, and the closing notification frees the handle. A
 * sweeper thread visits the table beside the library's threads, and stop() must end both before
 * State goes away.
 */
#include "http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <thread>
#include <utility>
#include <variant>

#include "http_request.h"
#include "routes.h"

namespace server {
namespace {

constexpr const char* kTrackPrefix = "/DataDownload/TrackData/";
constexpr const char* kBoundary = "TENVRA-BYTERANGES";
using Headers = std::vector<std::pair<std::string, std::string>>;

// Lives from the first onRequest() call to the completion callback. The handle is borrowed from
// the connection's socket context, which outlives the request; last means the answer must announce
// that the connection closes.
struct Request {
  ConnectionTable::Handle* connection = nullptr;
  bool last = false;
  std::string body;
};

std::string addressText(const sockaddr* addr) {
  char text[INET6_ADDRSTRLEN] = {};
  if (!addr) return "";
  if (addr->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr, text, sizeof text);
  else
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(addr)->sin_addr, text, sizeof text);
  return text;
}

// The library's own percent-decoding would cut a path at "%00": paths are decoded here instead.
size_t keepEscapes(void*, MHD_Connection*, char* s) {
  return std::strlen(s);
}

const char* header(MHD_Connection* c, const char* name) {
  return MHD_lookup_connection_value(c, MHD_HEADER_KIND, name);
}

bool acceptsGzip(const char* acceptEncoding) {
  if (!acceptEncoding) return false;
  std::string_view list(acceptEncoding);
  while (!list.empty()) {
    std::size_t end = list.find(',');
    std::string_view item = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    const std::size_t semi = item.find(';');
    std::string_view name = item.substr(0, semi);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name != "gzip") continue;
    if (semi == std::string_view::npos) return true;
    std::string_view q = item.substr(semi + 1);
    while (!q.empty() && q.front() == ' ') q.remove_prefix(1);
    // Only a zero weight refuses: "q=0.00" has no character outside "q=0.", while the 5 in "q=0.5"
    // makes gzip acceptable.
    return !(q.rfind("q=0", 0) == 0 && q.find_first_not_of("q=0.", 0) == std::string_view::npos);
  }
  return false;
}

// Several ranges of one file as multipart/byteranges, read as the client takes them.
struct Multipart {
  int fd = -1;
  struct Part {
    std::uint64_t at;  // where the part starts in the answer
    std::string head;
    ByteRange range;
  };
  std::vector<Part> parts;
  std::string tail;
  std::uint64_t length = 0;

  ~Multipart() {
    if (fd >= 0) ::close(fd);
  }

  // Fills the buffer from a single piece (a head, a range or the tail) and may return less than
  // max; the library asks again from the new position. Nothing is kept between calls, so pos alone
  // selects the piece.
  ssize_t read(std::uint64_t pos, char* buf, std::size_t max) {
    for (const Part& p : parts) {
      const std::uint64_t bodyAt = p.at + p.head.size();
      const std::uint64_t end = bodyAt + (p.range.last - p.range.first + 1);
      if (pos < p.at || pos >= end) continue;
      if (pos < bodyAt) {
        const std::size_t n = std::min<std::size_t>(max, bodyAt - pos);
        std::memcpy(buf, p.head.data() + (pos - p.at), n);
        return static_cast<ssize_t>(n);
      }
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(max, end - pos));
      // If a part starts at 0 with a 100-byte head for bytes 500 to 599, pos 130 reads the file at
      // 500 + 130 - 100 = 530.
      const ssize_t n = ::pread(fd, buf, want, static_cast<off_t>(p.range.first + pos - bodyAt));
      // Zero bytes here means the file became shorter after its size was taken; the promised
      // length can no longer be met, so the answer is broken off.
      return n > 0 ? n : MHD_CONTENT_READER_END_WITH_ERROR;
    }
    const std::uint64_t tailAt = length - tail.size();
    if (pos < tailAt || pos >= length) return MHD_CONTENT_READER_END_OF_STREAM;
    const std::size_t n = std::min<std::size_t>(max, length - pos);
    std::memcpy(buf, tail.data() + (pos - tailAt), n);
    return static_cast<ssize_t>(n);
  }
};

}  // namespace

// What the callbacks share. config is declared before table because the table is built from
// config.slots, and members are initialised in declaration order.
struct HttpServer::State {
  State(HttpConfig c, LogSink& l, RateLimiter& r)
      : config(std::move(c)), log(l), logRate(r), table(config.slots) {}
  HttpConfig config;
  LogSink& log;
  RateLimiter& logRate;
  ConnectionTable table;
  MHD_Daemon* daemon = nullptr;
  std::atomic<bool> stopping{false};
  std::mutex sweepMutex;
  std::condition_variable sweepWake;
  bool sweepStop = false;
  std::thread sweeper;

  bool tls() const { return !config.certPem.empty(); }

  const char* allowedOrigin(MHD_Connection* c) const {
    const char* origin = header(c, "Origin");
    if (!origin) return nullptr;
    const auto& list = config.corsOrigins;
    return std::find(list.begin(), list.end(), origin) != list.end() ? origin : nullptr;
  }

  // Takes over the response in each case; a null one returns MHD_NO, which makes the library drop
  // the connection.
  MHD_Result queue(MHD_Connection* c, const Request& r, int status, MHD_Response* response,
                   const Headers& extra = {}) {
    if (!response) return MHD_NO;
    for (const auto& [name, value] : extra)
      MHD_add_response_header(response, name.c_str(), value.c_str());
    if (const char* origin = allowedOrigin(c)) {
      MHD_add_response_header(response, "Access-Control-Allow-Origin", origin);
      MHD_add_response_header(response, "Vary", "Origin");
    }
    if (r.last || stopping) MHD_add_response_header(response, "Connection", "close");
    const MHD_Result ok = MHD_queue_response(c, static_cast<unsigned>(status), response);
    // Queueing took a reference of its own, so this drops only ours; the body is freed, or its
    // descriptor closed, after the sending.
    MHD_destroy_response(response);
    return ok;
  }

  MHD_Result reply(MHD_Connection* c, const Request& r, const Reply& answer,
                   const Headers& extra = {}) {
    // The body is copied because callers pass temporaries that are gone before the library sends.
    MHD_Response* response = MHD_create_response_from_buffer(
        answer.body.size(), const_cast<char*>(answer.body.data()), MHD_RESPMEM_MUST_COPY);
    if (response) MHD_add_response_header(response, "Content-Type", answer.contentType.c_str());
    return queue(c, r, answer.status, response, extra);
  }

  // The descriptor has one owner at a time: this function until the range is judged, then the
  // response or the Multipart, which closes it.
  MHD_Result sendFile(MHD_Connection* c, const Request& r, const StaticFile& file, Headers extra) {
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // Type and size come from the open descriptor, so they describe the very file that is sent
    // even if the path is replaced meanwhile.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      if (fd >= 0) ::close(fd);
      return reply(c, r, errorReply(404, "not found"));
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (file.gzip) extra.emplace_back("Content-Encoding", "gzip");
    extra.emplace_back("Accept-Ranges", "bytes");
    RangeResult ranges;
    if (const char* range = header(c, "Range")) ranges = parseRanges(range, size);
    if (ranges.verdict == RangeVerdict::Unsatisfiable) {
      ::close(fd);
      extra.emplace_back("Content-Range", "bytes */" + std::to_string(size));
      return reply(c, r, errorReply(416, "range not satisfiable"), extra);
    }
    // Must stay the last header added before the multipart code, which overwrites extra.back().
    extra.emplace_back("Content-Type", file.contentType);
    if (ranges.verdict == RangeVerdict::Whole)
      return queue(c, r, 200, MHD_create_response_from_fd64(size, fd), extra);
    if (ranges.ranges.size() == 1) {
      const ByteRange& b = ranges.ranges[0];
      extra.emplace_back("Content-Range", "bytes " + std::to_string(b.first) + "-" +
                                              std::to_string(b.last) + "/" + std::to_string(size));
      return queue(c, r, 206,
                   MHD_create_response_from_fd_at_offset64(b.last - b.first + 1, fd, b.first),
                   extra);
    }
    auto* multipart = new Multipart;
    multipart->fd = fd;
    for (const ByteRange& b : ranges.ranges) {
      multipart->parts.push_back(
          {multipart->length,
           std::string("\r\n--") + kBoundary + "\r\nContent-Type: " + file.contentType +
               "\r\nContent-Range: bytes " + std::to_string(b.first) + "-" +
               std::to_string(b.last) + "/" + std::to_string(size) + "\r\n\r\n",
           b});
      // Each part starts where the one before ended: a 90-byte head with bytes 0 to 9 puts the
      // next part at 100.
      multipart->length += multipart->parts.back().head.size() + (b.last - b.first + 1);
    }
    multipart->tail = std::string("\r\n--") + kBoundary + "--\r\n";
    multipart->length += multipart->tail.size();
    extra.back().second = std::string("multipart/byteranges; boundary=") + kBoundary;
    MHD_Response* response = MHD_create_response_from_callback(
        multipart->length, 64 * 1024,
        [](void* cls, std::uint64_t pos, char* buf, std::size_t max) {
          return static_cast<Multipart*>(cls)->read(pos, buf, max);
        },
        multipart, [](void* cls) { delete static_cast<Multipart*>(cls); });
    // Without a response the free callback will not run, so the Multipart and its descriptor are
    // released here.
    if (!response) delete multipart;
    return queue(c, r, 206, response, extra);
  }

  // Runs once the body is complete. The path is decoded before the method is looked at, so a
  // malformed one gets 400 whatever the method.
  MHD_Result dispatch(MHD_Connection* c, Request& r, std::string_view method,
                      std::string_view url) {
    const std::optional<std::string> path = decodePath(url);
    if (!path) return reply(c, r, errorReply(400, "malformed path"));
    if (method == "POST") {
      if (*path != "/") return reply(c, r, errorReply(404, "not found"));
      const sockaddr* peer =
          MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS)->client_addr;
      MethodContext context{config.version, log, logRate, addressText(peer), config.rankings};
      const Reply answer = answerMethod(r.body, context);
      if (answer.status == 429) return reply(c, r, answer, {{"Retry-After", "1"}});
      return reply(c, r, answer);
    }
    if (method == "OPTIONS" && allowedOrigin(c)) {
      // A preflight from a page of a configured origin.
      MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
      return queue(c, r, 204, response,
                   {{"Access-Control-Allow-Methods", "GET, HEAD, POST"},
                    {"Access-Control-Allow-Headers", "Content-Type, Range"},
                    {"Access-Control-Max-Age", "600"}});
    }
    if (method != "GET" && method != "HEAD") {
      r.last = true;
      return reply(c, r, errorReply(405, "method not allowed"), {{"Allow", "GET, HEAD, POST"}});
    }
    const std::string_view prefix = kTrackPrefix;
    // Track files are matched before the site, so a site file under this prefix is never reached;
    // the lookup gets only what follows the prefix.
    if (path->compare(0, prefix.size(), prefix) == 0) {
      auto found = findTrackFile(config.root, std::string_view(*path).substr(prefix.size()));
      if (auto* answer = std::get_if<Reply>(&found)) return reply(c, r, *answer);
      return sendFile(c, r, std::get<StaticFile>(found), {});
    }
    if (config.site.empty()) return reply(c, r, errorReply(404, "not found"));
    auto found = findSiteFile(config.site, *path, acceptsGzip(header(c, "Accept-Encoding")));
    // The lookup depends on Accept-Encoding, so caches must keep the variants apart, and no-cache
    // makes them check back before reuse; errors carry the same headers.
    const Headers siteHeaders = {{"Vary", "Accept-Encoding"}, {"Cache-Control", "no-cache"}};
    if (auto* answer = std::get_if<Reply>(&found)) return reply(c, r, *answer, siteHeaders);
    return sendFile(c, r, std::get<StaticFile>(found), siteHeaders);
  }

  // Called several times for one request: first with a null context after the head, then for each
  // piece of the body, and finally with an empty upload. A POST whose body comes in two pieces
  // takes four calls.
  MHD_Result onRequest(MHD_Connection* c, const char* url, const char* method, const char* upload,
                       size_t* uploadSize, void** requestContext) {
    auto* r = static_cast<Request*>(*requestContext);
    if (!r) {
      // The head has arrived whole.
      auto* connection = static_cast<ConnectionTable::Handle*>(
          MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT)->socket_context);
      bool last = false;
      // A refusal ends the connection without an answer. No Request exists yet, so the completion
      // callback will not call table.end() for a begin() that failed.
      if (!connection || !table.begin(*connection, last)) return MHD_NO;
      r = new Request{connection, last, {}};
      *requestContext = r;
      if (std::strcmp(method, "POST") == 0) {
        const char* length = header(c, "Content-Length");
        // Judged from the head, so a body declared too large is refused before it is read; its
        // unread bytes make the connection unusable for another request. A length too large for
        // the type saturates and is refused as well.
        if (length && std::strtoull(length, nullptr, 10) > kMaxBodyBytes) {
          r->last = true;
          return reply(c, *r, errorReply(413, "request body too large"));
        }
      }
      return MHD_YES;
    }
    if (*uploadSize > 0) {
      // A chunked body past the bound ends the connection.
      if (r->body.size() + *uploadSize > kMaxBodyBytes) return MHD_NO;
      // Copied, as the upload buffer is valid only during this call; the zero size tells the
      // library that all of it was taken.
      r->body.append(upload, *uploadSize);
      *uploadSize = 0;
      return MHD_YES;
    }
    return dispatch(c, *r, method, url);
  }

  // Sweeps about ten times a second. The lock is held from the test of sweepStop to the wait, so
  // the notification from stop() cannot slip between them; an early wake only sweeps sooner.
  void sweepLoop() {
    std::unique_lock<std::mutex> lock(sweepMutex);
    while (!sweepStop) {
      sweepWake.wait_for(lock, std::chrono::milliseconds(100));
      table.sweep();
    }
  }
};

HttpServer::HttpServer(HttpConfig config, LogSink& log, RateLimiter& logRate)
    : state_(std::make_unique<State>(std::move(config), log, logRate)) {}

HttpServer::~HttpServer() {
  stop(std::chrono::milliseconds(0));
}

bool HttpServer::start(int listenFd) {
  State& s = *state_;
  const MHD_AccessHandlerCallback access = [](void* cls, MHD_Connection* c, const char* url,
                                              const char* method, const char*, const char* upload,
                                              size_t* uploadSize, void** requestContext) {
    return static_cast<State*>(cls)->onRequest(c, url, method, upload, uploadSize, requestContext);
  };
  const MHD_NotifyConnectionCallback notify = [](void* cls, MHD_Connection* c, void** socketContext,
                                                 MHD_ConnectionNotificationCode code) {
    State& s = *static_cast<State*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      const int fd = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD)->connect_fd;
      // Answers go out as they are written, not held back for more (kept-alive requests would
      // otherwise wait on the peer's delayed acknowledgement).
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      const sockaddr* peer =
          MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS)->client_addr;
      *socketContext = new ConnectionTable::Handle(s.table.open(fd, s.tls(), addressText(peer)));
    } else if (auto* h = static_cast<ConnectionTable::Handle*>(*socketContext)) {
      s.table.close(*h);
      delete h;
      *socketContext = nullptr;
    }
  };
  const MHD_RequestCompletedCallback completed =
      [](void* cls, MHD_Connection*, void** requestContext, MHD_RequestTerminationCode) {
        if (auto* r = static_cast<Request*>(*requestContext)) {
          // Pairs with the begin() in onRequest(), also for a request broken off midway. The
          // handle is still there because the library completes the request before it reports the
          // connection closed.
          static_cast<State*>(cls)->table.end(*r->connection);
          delete r;
          *requestContext = nullptr;
        }
      };

  // MHD_USE_ITC lets another thread wake the polling ones, which quiescing the daemon in stop()
  // needs.
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC;
  if (s.tls()) flags |= MHD_USE_TLS;
  // Room past the slots for connections being refused or closed.
  const unsigned hardLimit = static_cast<unsigned>(s.config.slots.maxTotal) * 2 + 64;
  std::vector<MHD_OptionItem> options = {
      {MHD_OPTION_LISTEN_SOCKET, listenFd, nullptr},
      {MHD_OPTION_THREAD_POOL_SIZE, std::max(1, s.config.threads), nullptr},
      {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(hardLimit), nullptr},
      {MHD_OPTION_CONNECTION_TIMEOUT, s.config.stallTimeoutS, nullptr},
      // Bounds the request head (16 KiB and its parsing).
      {MHD_OPTION_CONNECTION_MEMORY_LIMIT, 32 * 1024, nullptr},
      {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(notify), &s},
      {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(completed), &s},
      {MHD_OPTION_UNESCAPE_CALLBACK, reinterpret_cast<intptr_t>(keepEscapes), nullptr},
  };
  if (s.tls()) {
    // The library gets pointers into config, which lives as long as the daemon.
    options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(s.config.certPem.c_str())});
    options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(s.config.keyPem.c_str())});
  }
  options.push_back({MHD_OPTION_END, 0, nullptr});
  s.daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, access, &s, MHD_OPTION_ARRAY,
                              options.data(), MHD_OPTION_END);
  // The daemon stays null, so a later stop() returns at once and finds no sweeper to join.
  if (!s.daemon) return false;
  s.sweeper = std::thread([&s] { s.sweepLoop(); });
  return true;
}

// Order matters: answers are first marked as closing, then new connections end, then closeIdle()
// is repeated until it returns 0 or the grace runs out, and only then are the threads stopped. A
// grace of zero still makes one pass.
void HttpServer::stop(std::chrono::milliseconds grace) {
  State& s = *state_;
  if (!s.daemon) return;
  s.stopping = true;
  // Quiescing hands the listening socket back, so closing it falls to us.
  const int listener = MHD_quiesce_daemon(s.daemon);
  if (listener >= 0) ::close(listener);
  const auto until = std::chrono::steady_clock::now() + grace;
  while (s.table.closeIdle() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  {
    std::lock_guard<std::mutex> lock(s.sweepMutex);
    s.sweepStop = true;
  }
  s.sweepWake.notify_all();
  s.sweeper.join();
  MHD_stop_daemon(s.daemon);
  s.daemon = nullptr;
}

}  // namespace server
