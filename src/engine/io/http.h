// HTTP(S) requests and downloads that never block the frame.
//
// Transfers run inside libcurl's multi interface, which only moves when poll() is called: the
// frame loop calls it once per frame in its network stage. Every callback is delivered from
// inside poll(), on the thread that called it, one after another. Callbacks may start new
// requests or cancel any request, their own included.
//
// What every backend of this interface keeps to, so that no answer can take more than its bound:
// - A POST answer is bounded by the `maxAnswerBytes` of its request: a larger Content-Length is
//   refused at once and a body that grows past it ends the request as a failure.
// - A download is bounded by DownloadLimits::maxBytes (the default bound when 0).
// - A body counts only when it is known to be whole: its Content-Length was met, or its framing
//   marks its end (chunked encoding, HTTP/2). A body that just stops when the connection closes,
//   with no length, may be cut anywhere and is a failure, never a shorter file.
//
// Each request gets an id. cancel(id) drops a request silently (no callback afterwards), so an
// owner that goes away cancels its ids and is never called back. Destroying the client cancels
// everything it still holds.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace engine {

namespace http_detail {
struct Delivery;
}

using RequestId = std::uint64_t;

// Bounds used when a request names none: POST answers are small JSON objects.
inline constexpr std::int64_t kDefaultMaxAnswerBytes = 256 * 1024;
inline constexpr std::int64_t kDefaultMaxDownloadBytes = 64 << 20;

struct HttpSettings {
  // A CA certificate file trusted in addition to the system's (for a private server).
  std::string extraCaFile;
};

// Outcome of a POST. `completed` is false for network errors, time-outs, an answer past its
// bound and one that may have been cut; the status is not judged here.
struct HttpResponse {
  bool completed = false;
  long status = 0;
  std::string body;
  std::string error;  // why the transfer failed, empty when completed
};

enum class DownloadPhase { Began, Progress, Ended, Error };

// Events of one download. Began: the server answered with a usable status. Progress: bytes
// arrived. Ended: the whole file is in place under its name. Error: nothing was stored under the
// name (network error, time-out, cut transfer, or an HTTP status of 400 or more).
struct DownloadEvent {
  DownloadPhase phase = DownloadPhase::Began;
  RequestId id = 0;
  std::string path;
  long status = 0;
  std::int64_t bytesReceived = 0;
  std::int64_t bytesExpected = -1;  // -1 when the server did not say
  std::string error;
};

// What a download may be. `maxBytes` bounds the file: a larger Content-Length is refused at
// once and a transfer that grows past it is cut (0: kDefaultMaxDownloadBytes). `verify`, when
// set, judges the complete file at its temporary path before it is moved into place; a non-empty
// answer is the reason it is refused, and then nothing is stored. It may rewrite the file at
// that path (say, to keep a smaller form of it); what is there when it returns is stored.
struct DownloadLimits {
  std::int64_t maxBytes = 0;
  std::function<std::string(const std::string& tempPath)> verify;
};

class Http {
 public:
  using ResponseCallback = std::function<void(const HttpResponse&)>;
  using DownloadCallback = std::function<void(const DownloadEvent&)>;

  explicit Http(HttpSettings settings = {});
  ~Http();
  Http(const Http&) = delete;
  Http& operator=(const Http&) = delete;

  // POSTs the JSON text `body` to `url`; `onDone` runs once, with the answer or the failure.
  // `timeoutMs` bounds the whole exchange, `maxAnswerBytes` the answer's body.
  RequestId post(const std::string& url, std::string body, int timeoutMs, ResponseCallback onDone,
                 std::int64_t maxAnswerBytes = kDefaultMaxAnswerBytes);

  // GETs `url` into the file `path`. The data goes to a temporary name beside it and is moved
  // into place only when complete, so a failed transfer leaves no file under `path` (and an
  // existing one is kept). `timeoutMs` bounds connecting and any stall without data.
  RequestId download(const std::string& url, const std::string& path, int timeoutMs,
                     DownloadCallback onEvent, DownloadLimits limits = {});

  // Drops a request; its callback is not called again. False when the id is not pending.
  bool cancel(RequestId id);

  // Moves every transfer on and delivers the callbacks that are due. Never blocks.
  void poll();

  // Blocks until some transfer has activity or `maxMs` have passed (for loops without a frame
  // clock, such as tools and tests). Delivers nothing; call poll() afterwards.
  void waitForActivity(int maxMs);

  std::size_t pendingCount() const { return transfers_.size(); }
  bool isPending(RequestId id) const { return transfers_.count(id) != 0; }

 private:
  struct Transfer;

  RequestId start(std::unique_ptr<Transfer> transfer);
  static void commitDownload(Transfer& transfer, int curlCode);
  static std::string framingProblem(const Transfer& transfer);
  static std::size_t header(char* data, std::size_t size, std::size_t count, void* user);
  static std::size_t postWrite(char* data, std::size_t size, std::size_t count, void* user);
  static std::size_t downloadWrite(char* data, std::size_t size, std::size_t count, void* user);

  HttpSettings settings_;
  void* multi_ = nullptr;  // CURLM*, kept out of this header
  RequestId nextId_ = 1;
  std::map<RequestId, std::unique_ptr<Transfer>> transfers_;
  std::set<RequestId> finishing_;  // finished, last callback queued in the running poll()
  bool polling_ = false;
};

}  // namespace engine
