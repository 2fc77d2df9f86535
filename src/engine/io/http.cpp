/*
 * Runs POSTs and downloads on one libcurl multi handle. post() and download() set up a Transfer
 * and start() files it under its id; from then on libcurl moves when poll() is called, feeding
 * header() and the write callbacks. These record status, framing and size in the Transfer, and
 * stop it by returning a short count. poll() then takes finished transfers out of the map, commits
 * downloads, and queues the outcomes so that callbacks run after its own loops are over.
 */
#include "engine/io/http.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cctype>
#include <string_view>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>

#include "engine/io/files.h"
#include "engine/io/http_delivery.h"

namespace engine {
namespace {

CURLM* asMulti(void* multi) {
  return static_cast<CURLM*>(multi);
}

void initCurlOnce() {
  static std::once_flag once;
  // One global initialisation serves the process, however many clients are created.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// All that one request owns. libcurl holds raw pointers to this object and its buffers, so it
// stays at one heap address, and destroying it is how a request is cancelled or finished.
struct Http::Transfer {
  enum class Kind { Post, Download };

  Transfer(Kind k, CURLM* m) : kind(k), multi(m), easy(curl_easy_init()) {}
  ~Transfer() {
    if (file) std::fclose(file);
    // Cancelled, failed and refused downloads all lose their partial file here; after a commit the
    // temporary name has already been renamed away.
    if (!tempPath.empty() && !committed) std::remove(tempPath.c_str());
    if (easy) {
      // The easy handle must leave the multi handle before it is cleaned up, and the header list
      // is freed last because the handle refers to it.
      if (added) curl_multi_remove_handle(multi, easy);
      curl_easy_cleanup(easy);
    }
    if (headers) curl_slist_free_all(headers);
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  Kind kind;
  CURLM* multi;
  CURL* easy;
  bool added = false;
  RequestId id = 0;
  curl_slist* headers = nullptr;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  // Both kinds
  std::int64_t bound = 0;  // the largest body taken
  std::string refusal;     // why the body is not taken (too large, failed verification, cut)
  bool chunked = false;    // the current header block announced chunked encoding
  bool framed = false;     // the body's end is known: a length, chunks or HTTP/2 framing
  long status = 0;
  std::int64_t received = 0;
  // -1 means that no length was announced.
  std::int64_t expected = -1;

  // POST
  std::string requestBody;
  std::string responseBody;
  ResponseCallback onDone;

  // Download
  DownloadCallback onEvent;
  std::string path;
  std::string tempPath;
  std::FILE* file = nullptr;
  bool committed = false;
  bool writeFailed = false;
  DownloadLimits limits;
  bool httpError = false;  // status >= 400: the body is not the file
  bool began = false;
  bool beganReported = false;
  std::int64_t reported = 0;

  DownloadEvent event(DownloadPhase phase) const {
    DownloadEvent e;
    e.phase = phase;
    e.id = id;
    e.path = path;
    e.status = status;
    e.bytesReceived = received;
    e.bytesExpected = expected;
    return e;
  }
};

namespace {

// `prefix` must be lower case, since just the characters of `s` are folded.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

bool containsNoCase(std::string_view s, std::string_view word) {
  // Written as a sum because `s.size() - word.size()` would wrap round when the word is the longer
  // one.
  for (std::size_t at = 0; at + word.size() <= s.size(); ++at)
    if (startsWithNoCase(s.substr(at), word)) return true;
  return false;
}

std::string tooLarge(std::int64_t bound) {
  return "answer too large: more than " + std::to_string(bound) + " bytes";
}

}  // namespace

// Sees every header line; each block starts with a status line and ends with an empty line. The
// last block with a final status (not 1xx, not a redirect being followed) decides what the body
// is, how long it may be and whether its end can be told from a cut.
size_t Http::header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Http::Transfer*>(user);
  const size_t n = size * count;
  const std::string_view line(data, n);
  if (startsWithNoCase(line, "http/")) {
    // A new block begins, so what an interim answer or a redirect said about chunking no longer
    // applies.
    t->chunked = false;
    return n;
  }
  if (startsWithNoCase(line, "transfer-encoding:") && containsNoCase(line, "chunked")) {
    t->chunked = true;
    return n;
  }
  const bool blockEnd = line == "\r\n" || line == "\n";
  if (!blockEnd) return n;
  long code = 0;
  curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
  const bool download = t->kind == Transfer::Kind::Download;
  // When a download gets 302 and then 200, the first block is passed over here and the second
  // decides. A POST does not follow redirects, so a 302 is its final status.
  if (code < 200 || (download && code >= 300 && code < 400)) return n;
  t->status = code;
  curl_off_t length = -1;
  curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  long version = 0;
  curl_easy_getinfo(t->easy, CURLINFO_HTTP_VERSION, &version);
  t->expected = length;
  // 204 and 304 have no body to cut, and versions after HTTP/1.1 mark the end of the stream
  // themselves.
  t->framed = length >= 0 || t->chunked || code == 204 || code == 304 ||
              (version != CURL_HTTP_VERSION_1_0 && version != CURL_HTTP_VERSION_1_1);
  if (download && code >= 400) {
    // The transfer goes on so that it ends normally and the status can be reported; `began` stays
    // false.
    t->httpError = true;
    return n;
  }
  if (length > t->bound) {
    // Refused before a byte of the body is taken.
    t->refusal = (download ? "file too large: " : "answer too large: ") + std::to_string(length) +
                 " bytes, at most " + std::to_string(t->bound);
    // A count other than `n` makes libcurl abort the transfer; `refusal` keeps the real reason for
    // poll() to report.
    return 0;
  }
  if (download) t->began = true;
  return n;
}

size_t Http::postWrite(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Http::Transfer*>(user);
  const size_t n = size * count;
  // Checked before anything is stored, since the length may be missing. With a bound of 262144,
  // 262000 bytes held and 200 arriving make 262200, and the request is refused.
  if (t->received + static_cast<std::int64_t>(n) > t->bound) {
    t->refusal = tooLarge(t->bound);
    return 0;
  }
  t->responseBody.append(data, n);
  t->received += static_cast<std::int64_t>(n);
  return n;
}

std::string Http::framingProblem(const Transfer& t) {
  if (t.framed) return "";
  return "transfer may be cut short: " + std::to_string(t.received) +
         " bytes came with no length and no end marker";
}

size_t Http::downloadWrite(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Http::Transfer*>(user);
  const size_t n = size * count;
  if (t->httpError) return n;  // an error page: read and drop it
  if (t->received + static_cast<std::int64_t>(n) > t->bound) {
    t->refusal = "file too large: more than " + std::to_string(t->bound) + " bytes";
    return 0;
  }
  // Opened at the first body bytes, so an answer refused by its headers leaves no file. An empty
  // body never gets here; commitDownload() creates its file.
  if (!t->file) {
    t->file = files::createNewFile(t->tempPath);
    if (!t->file) {
      t->writeFailed = true;
      return 0;
    }
  }
  if (std::fwrite(data, 1, n, t->file) != n) {
    t->writeFailed = true;
    return 0;
  }
  t->received += static_cast<std::int64_t>(n);
  return n;
}

Http::Http(HttpSettings settings) : settings_(std::move(settings)) {
  initCurlOnce();
  multi_ = curl_multi_init();
}

Http::~Http() {
  // Transfers go first, because their destructors detach their handles from the multi handle.
  transfers_.clear();
  curl_multi_cleanup(asMulti(multi_));
}

RequestId Http::start(std::unique_ptr<Transfer> t) {
  CURL* e = t->easy;
  t->id = nextId_++;
  // The id travels as a pointer value, and poll() reads it back to find the transfer.
  curl_easy_setopt(e, CURLOPT_PRIVATE, reinterpret_cast<void*>(static_cast<uintptr_t>(t->id)));
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
  // Keeps libcurl from using signals for time-outs, which would affect the whole process.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // Limits both the first address and any redirect to these two schemes, so a file: address is
  // refused.
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings_.extraCaFile.empty()) {
    // Replaces the bundle file only; the system's CA directory stays trusted.
    curl_easy_setopt(e, CURLOPT_CAINFO, settings_.extraCaFile.c_str());
  }
  const RequestId id = t->id;
  const CURLMcode added = curl_multi_add_handle(asMulti(multi_), e);
  t->added = added == CURLM_OK;
  // `t` is empty after the move into the map, so the object is reached through this reference.
  Transfer& ref = *t;
  transfers_.emplace(id, std::move(t));
  if (!ref.added) {
    // Reported through the callback at the next poll, like any other failure.
    std::snprintf(ref.errorBuffer, sizeof ref.errorBuffer, "cannot start transfer: %s",
                  curl_multi_strerror(added));
  }
  return id;
}

RequestId Http::post(const std::string& url, std::string body, int timeoutMs,
                     ResponseCallback onDone, std::int64_t maxAnswerBytes) {
  auto t = std::make_unique<Transfer>(Transfer::Kind::Post, asMulti(multi_));
  t->bound = maxAnswerBytes > 0 ? maxAnswerBytes : kDefaultMaxAnswerBytes;
  t->requestBody = std::move(body);
  t->onDone = std::move(onDone);
  CURL* e = t->easy;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_POST, 1L);
  // libcurl does not copy the body, so it must point at the string the transfer owns, already
  // moved into its final place.
  curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->requestBody.data());
  curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->requestBody.size()));
  // At least 1, because libcurl takes 0 to mean no time limit.
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(1, timeoutMs)));
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, postWrite);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  // Said outright, so that no server takes the body for form data. No "Expect: 100-continue"
  // round trip for larger bodies.
  t->headers = curl_slist_append(nullptr, "Content-Type: application/json");
  t->headers = curl_slist_append(t->headers, "Expect:");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
  return start(std::move(t));
}

RequestId Http::download(const std::string& url, const std::string& path, int timeoutMs,
                         DownloadCallback onEvent, DownloadLimits limits) {
  auto t = std::make_unique<Transfer>(Transfer::Kind::Download, asMulti(multi_));
  t->onEvent = std::move(onEvent);
  t->limits = std::move(limits);
  t->bound = t->limits.maxBytes > 0 ? t->limits.maxBytes : kDefaultMaxDownloadBytes;
  t->path = path;
  // `nextId_` is read before start() takes it, so the number is this request's id. The form must
  // stay one that files::isTemporaryName() recognises, or leftovers would not be cleaned up.
  t->tempPath = path + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(nextId_);
  CURL* e = t->easy;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
  // A file may take long on a slow line; what times out is connecting, or a stall.
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(1, timeoutMs)));
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // Whole seconds, rounded up: 1500 ms gives 2. The minimum of 1 matters because 0 would turn the
  // stall check off.
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME,
                   static_cast<long>(std::max(1, (timeoutMs + 999) / 1000)));
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, downloadWrite);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  return start(std::move(t));
}

bool Http::cancel(RequestId id) {
  // Erasing destroys the transfer, which detaches its handle and deletes a partial file. The
  // second erase covers one that has already left the map while its last callback is waiting.
  if (transfers_.erase(id) != 0) return true;
  return finishing_.erase(id) != 0;
}

void Http::waitForActivity(int maxMs) {
  // With no transfers there is nothing to wait for, so this returns at once instead of sleeping.
  if (transfers_.empty()) return;
  int ignored = 0;
  curl_multi_poll(asMulti(multi_), nullptr, 0, std::max(0, maxMs), &ignored);
}

// Moves a finished download into place, or leaves `committed` false with the reason in `refusal`
// or `writeFailed`. The temporary file is then deleted by the destructor.
void Http::commitDownload(Transfer& t, int curlCode) {
  if (t.file) {
    // Flushed, synced and closed before `verify` opens the file by its path and before the rename,
    // so both deal with the complete contents.
    const bool flushed = std::fflush(t.file) == 0 && ::fsync(fileno(t.file)) == 0;
    const bool closed = std::fclose(t.file) == 0;
    t.file = nullptr;
    if (!flushed || !closed) t.writeFailed = true;
  }
  if (curlCode != CURLE_OK || t.httpError || t.writeFailed || !t.refusal.empty()) return;
  // 900 bytes received of 1000 announced is a cut transfer, even if libcurl reported success.
  if (t.expected >= 0 && t.received != t.expected) {
    t.refusal = "transfer cut short: " + std::to_string(t.received) + " of " +
                std::to_string(t.expected) + " bytes";
    return;
  }
  t.refusal = framingProblem(t);
  if (!t.refusal.empty()) return;
  if (t.received == 0) {
    // An empty file is still a file.
    std::FILE* f = files::createNewFile(t.tempPath);
    if (!f || std::fclose(f) != 0) t.writeFailed = true;
  }
  if (t.writeFailed) return;
  // Runs after the size and write checks, so the verifier is not given a file already known to be
  // incomplete.
  if (t.limits.verify) {
    t.refusal = t.limits.verify(t.tempPath);
    if (!t.refusal.empty()) return;
  }
  // If the rename fails, `committed` stays false and poll() reports that the path cannot be
  // written.
  if (std::rename(t.tempPath.c_str(), t.path.c_str()) == 0) t.committed = true;
}

void Http::poll() {
  // A callback that calls poll() returns here, so delivery does not nest.
  if (polling_) return;
  polling_ = true;
  int running = 0;
  curl_multi_perform(asMulti(multi_), &running);

  std::vector<http_detail::Delivery> deliveries;
  // Began and progress first, so they precede the end of a transfer that finished just now.
  http_detail::queueProgress(transfers_, deliveries);

  // Results are copied out first: a message is not valid once its handle is removed, and the loop
  // over `done` erases from the map.
  std::vector<std::pair<RequestId, int>> done;
  int queued = 0;
  while (CURLMsg* msg = curl_multi_info_read(asMulti(multi_), &queued)) {
    if (msg->msg != CURLMSG_DONE) continue;
    void* priv = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
    done.emplace_back(static_cast<RequestId>(reinterpret_cast<uintptr_t>(priv)), msg->data.result);
  }
  // Transfers that could not even be added fail like a network error.
  for (auto& [id, t] : transfers_) {
    if (!t->added) done.emplace_back(id, CURLE_FAILED_INIT);
  }

  for (auto [id, code] : done) {
    auto it = transfers_.find(id);
    if (it == transfers_.end()) continue;
    std::unique_ptr<Transfer> t = std::move(it->second);
    // The transfer leaves the map but lives until the end of this iteration, when its destructor
    // cleans up. isPending() is therefore already false when its last callback runs.
    transfers_.erase(it);
    if (t->kind == Transfer::Kind::Download) commitDownload(*t, code);
    http_detail::Delivery d;
    d.id = id;
    d.final = true;
    if (t->kind == Transfer::Kind::Post) {
      d.isPost = true;
      d.onDone = std::move(t->onDone);
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &d.response.status);
      // Success from libcurl is not enough without a known end. On other codes `refusal` is left
      // alone, as it may hold the reason a callback stopped the transfer.
      if (code == CURLE_OK && t->added) t->refusal = framingProblem(*t);
      d.response.completed = code == CURLE_OK && t->added && t->refusal.empty();
      if (d.response.completed) d.response.body = std::move(t->responseBody);
      if (!d.response.completed) {
        // The most specific reason wins: our own refusal, then libcurl's detailed message, then
        // its general text for the code. For a refused body libcurl would just report a failed
        // write.
        d.response.error = !t->refusal.empty() ? t->refusal
                           : t->errorBuffer[0] != '\0'
                               ? std::string(t->errorBuffer)
                               : std::string(curl_easy_strerror(static_cast<CURLcode>(code)));
      }
    } else {
      d.onEvent = std::move(t->onEvent);
      if (t->committed) {
        d.event = t->event(DownloadPhase::Ended);
      } else {
        d.event = t->event(DownloadPhase::Error);
        if (!t->refusal.empty()) {
          d.event.error = t->refusal;
        } else if (code != CURLE_OK) {
          d.event.error = t->errorBuffer[0] != '\0'
                              ? std::string(t->errorBuffer)
                              : std::string(curl_easy_strerror(static_cast<CURLcode>(code)));
        } else if (t->httpError) {
          d.event.error = "HTTP status " + std::to_string(t->status);
        } else {
          // What remains is a transfer that arrived whole but could not be created, flushed,
          // closed or renamed on disk.
          d.event.error = "cannot write " + t->path;
        }
      }
    }
    deliveries.push_back(std::move(d));
  }

  // Runs after the loops above, so callbacks may start or cancel requests without disturbing an
  // iterator in use here.
  http_detail::deliverAll(deliveries, transfers_, finishing_);
  polling_ = false;
}

}  // namespace engine
