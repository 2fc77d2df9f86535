// The browser's HTTP: each request is one XMLHttpRequest through emscripten's fetch. The
// browser calls back between frames; those callbacks only record what happened, and poll()
// delivers it, so the game hears of a transfer at the same point of the frame as on the desktop.
#include <emscripten.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine/io/http.h"
#include "engine/io/http_delivery.h"
#include "engine/io/persistence.h"

namespace engine {
namespace {

double nowMs() {
  return emscripten_get_now();
}

// The Content-Length among raw response headers ("name: value\r\n" lines), -1 when absent. A
// body the browser has decoded (Content-Encoding) has another length than the one announced.
std::int64_t contentLength(emscripten_fetch_t* f) {
  const std::size_t size = emscripten_fetch_get_response_headers_length(f);
  if (size == 0) return -1;
  std::string headers(size, '\0');
  emscripten_fetch_get_response_headers(f, headers.data(), size);
  // Header names may come in any letter case, so the text is lowered once and searched in lower
  // case.
  std::transform(headers.begin(), headers.end(), headers.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::size_t at = headers.find("content-length:");
  if (at == std::string::npos) return -1;
  // "content-encoding:" is 17 characters long, so enc + 18 is where the value starts after one
  // space. Any value but "identity" makes the announced length useless for comparing with the
  // body, and it counts as unknown.
  if (const std::size_t enc = headers.find("content-encoding:");
      enc != std::string::npos && headers.find("identity", enc) != enc + 18)
    return -1;
  // Skips the 15 characters of "content-length:" and then the spaces: "content-length: 2048"
  // yields 2048, and a value without digits yields -1.
  std::size_t i = at + 15;
  while (i < headers.size() && headers[i] == ' ') ++i;
  std::int64_t n = 0;
  bool any = false;
  for (; i < headers.size() && headers[i] >= '0' && headers[i] <= '9'; ++i) {
    n = n * 10 + (headers[i] - '0');
    any = true;
  }
  return any ? n : -1;
}

// Stops the browser's request for good: no callback of it runs afterwards.
void abortAndClose(emscripten_fetch_t* f) {
  if (!f) return;
  // With the user data cleared, transferOf() returns null, so an event raised by the abort below
  // cannot reach a state that is being destroyed.
  f->userData = nullptr;
  if (f->readyState != 4) {
    EM_ASM(
        {
          const xhr = Fetch.xhrs[$0 - 1];
          if (xhr) xhr.abort();
        },
        f->id);
    f->readyState = 4;  // closing a request in flight would call its error handler
  }
  emscripten_fetch_close(f);
}

// One request's state, which the browser's callbacks write through the fetch's user data.
struct FetchState {
  enum class Kind { Post, Download };

  explicit FetchState(Kind k) : kind(k) {}
  // Destroying the state is what cancels a request: erasing it from the map aborts the fetch and
  // removes a temporary file that was not moved into place. A POST has no temporary path.
  ~FetchState() {
    abortAndClose(fetch);
    if (!tempPath.empty() && !committed) std::remove(tempPath.c_str());
  }
  // The fetch holds this object's address and the destructor closes the handle, so a copy would
  // close it twice.
  FetchState(const FetchState&) = delete;
  FetchState& operator=(const FetchState&) = delete;

  using ResponseCallback = Http::ResponseCallback;
  using DownloadCallback = Http::DownloadCallback;

  Kind kind;
  RequestId id = 0;
  emscripten_fetch_t* fetch = nullptr;
  std::string url;
  // Kept here for the whole request, because the fetch is given a pointer into it.
  std::string requestBody;
  int timeoutMs = 0;
  // Set at the start and at each progress event; poll() measures a download's stall from it, and
  // finished() a timeout.
  double lastActivity = 0;

  // What the browser said; read by poll().
  bool done = false;
  bool networkError = false;
  bool timedOut = false;
  // Set inside the browser's callbacks and acted on by the next poll(), which does the abort.
  bool abortWanted = false;
  long status = 0;
  std::string body;

  ResponseCallback onDone;

  DownloadCallback onEvent;
  std::string path;
  std::string tempPath;
  // True once the rename has succeeded. It keeps the destructor from removing the file and makes
  // poll() report Ended instead of Error.
  bool committed = false;
  DownloadLimits limits;
  // Why the answer is not accepted. When not empty it outranks the network and status errors in
  // the reported text.
  std::string refusal;
  bool headersSeen = false;
  bool began = false;
  bool beganReported = false;
  std::int64_t received = 0;
  std::int64_t reported = 0;
  // The announced size, or -1 while unknown, which switches off the comparisons with the real
  // size.
  std::int64_t expected = -1;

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

  // Headers arrived: the status and the announced size decide whether the body is wanted.
  void headersArrived(emscripten_fetch_t* f) {
    status = f->status;
    // The state changes several times after the headers are in, so the decision below is made
    // once, while the status is refreshed each time.
    if (headersSeen || abortWanted) return;
    headersSeen = true;
    expected = contentLength(f);
    if (kind == Kind::Download && (status >= 400 || status < 200)) return;  // reported at the end
    // An unknown size of -1 passes here and is caught by the later checks. With a limit of 1000,
    // an announced 1001 is refused before the body arrives and 1000 is let through.
    if (limits.maxBytes > 0 && expected > limits.maxBytes) {
      refusal = (kind == Kind::Download ? "file too large: " : "answer too large: ") +
                std::to_string(expected) + " bytes, at most " + std::to_string(limits.maxBytes);
      abortWanted = true;
      return;
    }
    // Not reached for an error status or a refused size, so such a download gets no Began event,
    // just its end.
    if (kind == Kind::Download) began = true;
  }

  void progressed(emscripten_fetch_t* f) {
    lastActivity = nowMs();
    if (abortWanted) return;
    // e.loaded: what has arrived so far (the browser holds it until the request ends).
    const auto loaded = static_cast<std::int64_t>(f->dataOffset + f->numBytes);
    if (kind == Kind::Download) {
      received = loaded;
      if (f->totalBytes > 0 && expected < 0) expected = static_cast<std::int64_t>(f->totalBytes);
    }
    // Counts what has really arrived, which also stops an answer that announced no size or a
    // smaller one.
    if (limits.maxBytes > 0 && loaded > limits.maxBytes) {
      refusal =
          (kind == Kind::Download ? "file too large: more than " : "answer too large: more than ") +
          std::to_string(limits.maxBytes) + " bytes";
      abortWanted = true;
    }
  }

  void finished(emscripten_fetch_t* f, bool ok) {
    done = true;
    status = f->status;
    // A status of 0 is the browser's word for "no answer": refused, unreachable, blocked.
    networkError = !ok && f->status == 0;
    // Tells a timeout from an unreachable host by the silence before the failure, with one
    // millisecond of slack: for a timeout of 5000, a wait of 4999 ms counts as timed out.
    if (networkError && timeoutMs > 0 && nowMs() - lastActivity >= timeoutMs - 1) timedOut = true;
    // Copied out because closing the fetch frees its buffer.
    if (f->data && f->numBytes > 0) body.assign(f->data, static_cast<std::size_t>(f->numBytes));
    // The real size replaces the last progress count, since commitDownload() compares it with the
    // announced one.
    if (kind == Kind::Download && !networkError) received = static_cast<std::int64_t>(body.size());
    if (limits.maxBytes > 0 && static_cast<std::int64_t>(body.size()) > limits.maxBytes &&
        refusal.empty())
      refusal =
          (kind == Kind::Download ? "file too large: more than " : "answer too large: more than ") +
          std::to_string(limits.maxBytes) + " bytes";
    // Downloads get the same check in commitDownload(). An announced 500 with a body of 320
    // becomes "answer cut short: 320 of 500 bytes".
    if (kind == Kind::Post && expected >= 0 && static_cast<std::int64_t>(body.size()) != expected &&
        refusal.empty())
      refusal = "answer cut short: " + std::to_string(body.size()) + " of " +
                std::to_string(expected) + " bytes";
  }
};

// Null once abortAndClose() has let go of the fetch, so each callback tests the result.
FetchState* transferOf(emscripten_fetch_t* f) {
  return static_cast<FetchState*>(f->userData);
}

void onSuccess(emscripten_fetch_t* f) {
  if (auto* t = transferOf(f)) t->finished(f, true);
}
void onError(emscripten_fetch_t* f) {
  if (auto* t = transferOf(f)) t->finished(f, false);
}
void onProgress(emscripten_fetch_t* f) {
  if (auto* t = transferOf(f)) t->progressed(f);
}
void onStateChange(emscripten_fetch_t* f) {
  // From readyState 2 on, the status and headers can be read.
  if (auto* t = transferOf(f); t && f->readyState >= 2) t->headersArrived(f);
}

}  // namespace

struct Http::Transfer : FetchState {
  using FetchState::FetchState;
};

// Writes the body under the temporary name, judges it, and moves it into place.
void Http::commitDownload(Transfer& t, int) {
  // Each early return leaves `committed` false, which poll() turns into an Error event.
  if (t.networkError || t.status >= 400 || !t.refusal.empty()) return;
  if (t.limits.maxBytes > 0 && t.received > t.limits.maxBytes) {
    t.refusal = "file too large: more than " + std::to_string(t.limits.maxBytes) + " bytes";
    return;
  }
  if (t.expected >= 0 && t.received != t.expected) {
    t.refusal = "transfer cut short: " + std::to_string(t.received) + " of " +
                std::to_string(t.expected) + " bytes";
    return;
  }
  std::FILE* file = std::fopen(t.tempPath.c_str(), "wb");
  bool written = file != nullptr;
  if (file) {
    written = std::fwrite(t.body.data(), 1, t.body.size(), file) == t.body.size();
    // fclose() stands first so that the file is closed even after a short write; it can also fail
    // itself, when the last buffered bytes do not fit.
    written = std::fclose(file) == 0 && written;
  }
  // Gives the body's memory back before the check and the rename; clear() would keep the capacity.
  std::string().swap(t.body);
  if (!written) return;
  // The check sees the temporary file, so a refusal leaves whatever is at the final path
  // untouched. An empty answer means accepted.
  if (t.limits.verify) {
    t.refusal = t.limits.verify(t.tempPath);
    if (!t.refusal.empty()) return;
  }
  if (std::rename(t.tempPath.c_str(), t.path.c_str()) == 0) {
    t.committed = true;
    persistSoon();
  }
}

Http::Http(HttpSettings settings) : settings_(std::move(settings)) {}

Http::~Http() {
  // Aborts what is still running, without telling the callbacks.
  transfers_.clear();
}

RequestId Http::start(std::unique_ptr<Transfer> t) {
  t->id = nextId_++;
  t->lastActivity = nowMs();
  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  attr.onsuccess = onSuccess;
  attr.onerror = onError;
  attr.onprogress = onProgress;
  attr.onreadystatechange = onStateChange;
  // Cast to the base first, because transferOf() turns the void pointer back into exactly that
  // type.
  attr.userData = static_cast<FetchState*>(t.get());
  static const char* const kJsonHeaders[] = {"Content-Type", "application/json", nullptr};
  if (t->kind == Transfer::Kind::Post) {
    std::strcpy(attr.requestMethod, "POST");
    attr.requestHeaders = kJsonHeaders;
    attr.requestData = t->requestBody.data();
    attr.requestDataSize = t->requestBody.size();
    // XMLHttpRequest takes 0 as no timeout at all, so zero and negative values become 1 ms.
    attr.timeoutMSecs = static_cast<unsigned long>(std::max(1, t->timeoutMs));
  } else {
    // A file may take long on a slow line; what times out is a stall (see poll()).
    std::strcpy(attr.requestMethod, "GET");
  }
  const RequestId id = t->id;
  Transfer& ref = *t;
  // The map owns the state before the fetch starts, so its address is settled when the first
  // callback comes; `t` is empty from here on, hence `ref`.
  transfers_.emplace(id, std::move(t));
  ref.fetch = emscripten_fetch(&attr, ref.url.c_str());
  // A fetch that could not start is marked as ended, so the caller still gets an id and hears of
  // the failure from poll().
  if (!ref.fetch) {
    ref.done = true;
    ref.networkError = true;
  }
  return id;
}

RequestId Http::post(const std::string& url, std::string body, int timeoutMs,
                     ResponseCallback onDone, std::int64_t maxAnswerBytes) {
  auto t = std::make_unique<Transfer>(Transfer::Kind::Post);
  t->url = url;
  t->limits.maxBytes = maxAnswerBytes > 0 ? maxAnswerBytes : kDefaultMaxAnswerBytes;
  t->requestBody = std::move(body);
  t->timeoutMs = timeoutMs;
  t->onDone = std::move(onDone);
  return start(std::move(t));
}

RequestId Http::download(const std::string& url, const std::string& path, int timeoutMs,
                         DownloadCallback onEvent, DownloadLimits limits) {
  auto t = std::make_unique<Transfer>(Transfer::Kind::Download);
  t->url = url;
  t->timeoutMs = timeoutMs;
  t->onEvent = std::move(onEvent);
  t->limits = std::move(limits);
  if (t->limits.maxBytes <= 0) t->limits.maxBytes = kDefaultMaxDownloadBytes;
  t->path = path;
  // Uses the id that start() is about to hand out, so two downloads to one path write different
  // files: "a.png" with id 7 goes to "a.png.part-1-7".
  t->tempPath = path + ".part-1-" + std::to_string(nextId_);
  return start(std::move(t));
}

bool Http::cancel(RequestId id) {
  if (transfers_.erase(id) != 0) return true;
  // The request may have ended in the poll() now running, with its callback still queued; taking
  // its id out of the set silences that. False means the id is unknown or its end was already
  // delivered.
  return finishing_.erase(id) != 0;
}

// Nothing to wait on: the browser moves transfers between frames, never inside one.
void Http::waitForActivity(int) {}

void Http::poll() {
  // A callback may call poll() again; the inner call returns at once, so the queue being delivered
  // and `finishing_` are not disturbed.
  if (polling_) return;
  polling_ = true;
  const double now = nowMs();
  for (auto& [id, t] : transfers_) {
    if (t->done) continue;
    const bool stalled = t->kind == Transfer::Kind::Download && t->timeoutMs > 0 &&
                         now - t->lastActivity > t->timeoutMs;
    if (stalled) t->timedOut = true;
    if (stalled || t->abortWanted) {
      abortAndClose(t->fetch);
      // Cleared so that the destructor does not close the same fetch again.
      t->fetch = nullptr;
      t->done = true;
      // Makes commitDownload() leave the body alone, and the error text fall back to `why` when
      // there is no refusal.
      t->networkError = true;
    }
  }

  std::vector<http_detail::Delivery> deliveries;
  // Runs while ended transfers are still in the map, so a download that began and ended between
  // two polls still reports both, in order.
  http_detail::queueProgress(transfers_, deliveries);

  // Ids are gathered first, because the loop below erases from the map.
  std::vector<RequestId> done;
  for (auto& [id, t] : transfers_)
    if (t->done) done.push_back(id);
  for (RequestId id : done) {
    auto it = transfers_.find(id);
    // Owned by this iteration: the fetch is closed and any leftover temporary file removed before
    // the callbacks run.
    std::unique_ptr<Transfer> t = std::move(it->second);
    transfers_.erase(it);
    http_detail::Delivery d;
    d.id = id;
    d.final = true;
    const std::string why = t->timedOut ? "timed out after " + std::to_string(t->timeoutMs) + " ms"
                                        : "could not reach " + t->url;
    if (t->kind == Transfer::Kind::Post) {
      d.isPost = true;
      d.onDone = std::move(t->onDone);
      // An HTTP error such as 500 still counts as completed, with its status and body passed on; a
      // network failure or a refusal does not.
      d.response.completed = !t->networkError && t->refusal.empty();
      d.response.status = t->status;
      if (d.response.completed) d.response.body = std::move(t->body);
      if (!t->refusal.empty())
        d.response.error = t->refusal;
      else if (!d.response.completed)
        d.response.error = why;
    } else {
      d.onEvent = std::move(t->onEvent);
      commitDownload(*t, 0);
      if (t->committed) {
        d.event = t->event(DownloadPhase::Ended);
      } else {
        d.event = t->event(DownloadPhase::Error);
        if (!t->refusal.empty())
          d.event.error = t->refusal;
        else if (t->networkError)
          d.event.error = why;
        else if (t->status >= 400)
          d.event.error = "HTTP status " + std::to_string(t->status);
        else
          d.event.error = "cannot write " + t->path;
      }
    }
    deliveries.push_back(std::move(d));
  }

  // Callbacks may start or cancel requests here: the ended ones have left `transfers_`, and a new
  // one is heard of at a later poll.
  http_detail::deliverAll(deliveries, transfers_, finishing_);
  polling_ = false;
}

}  // namespace engine
