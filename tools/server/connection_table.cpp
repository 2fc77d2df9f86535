/*
 * Tracks each connection through its states and decides which may hold a slot. open enters it as
 * Fresh or Refused, begin and end move it between Busy and Idle around each request, and sweep and
 * closeIdle push it towards Closing. An entry stays in the list until close is called with its
 * handle, even after its slot has been given back. The public methods take the mutex and the
 * private helpers expect it to be held.
 */
#include "connection_table.h"

#include <sys/socket.h>

#include <nlohmann/json.hpp>

namespace server {
namespace {

void sendRaw(int fd, const std::string& text) {
  // Sent while the table is locked, so it must not block on a full socket buffer. MSG_NOSIGNAL
  // turns a vanished peer into an error instead of a SIGPIPE.
  [[maybe_unused]] auto n = ::send(fd, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

}  // namespace

// Meant for 503 and 408 only: any status but 503 gets the reason "Request Timeout".
std::string rawAnswer(int status, const std::string& why) {
  const std::string body = nlohmann::json{{"error", why}}.dump();
  const char* reason = status == 503 ? "Service Unavailable" : "Request Timeout";
  return "HTTP/1.1 " + std::to_string(status) + " " + reason +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + (status == 503 ? "Retry-After: 1\r\n" : "") + "\r\n" + body;
}

bool ConnectionTable::takeSlot(Entry& e) {
  int& mine = perAddress_[e.address];
  if (mine >= limits_.maxPerAddress) return false;
  ++mine;
  ++taken_;
  e.counted = true;
  return true;
}

// `counted` makes a second call harmless: a connection can lose its slot in sweep, then pass
// through cut and close.
void ConnectionTable::freeSlot(Entry& e) {
  if (!e.counted) return;
  e.counted = false;
  --taken_;
  auto found = perAddress_.find(e.address);
  if (found != perAddress_.end() && --found->second <= 0) perAddress_.erase(found);
}

// The slot is free at once, before the socket is closed, which is what lets open reuse it straight
// away.
void ConnectionTable::cut(Entry& e, Clock::time_point now) {
  freeSlot(e);
  e.state = State::Closing;
  e.since = now;
  ::shutdown(e.fd, SHUT_RDWR);
}

ConnectionTable::Handle ConnectionTable::open(int fd, bool tls, const std::string& address,
                                              Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A list keeps the handles valid while other entries come and go.
  entries_.push_back(Entry{fd, tls, address, State::Fresh, now, now, 0, false});
  const Handle h = std::prev(entries_.end());
  std::string refusal;
  if (taken_ >= limits_.maxTotal) {
    Entry* idlest = nullptr;
    for (Entry& e : entries_) {
      // The new entry is Fresh, so it cannot be picked as its own victim.
      if (e.state == State::Idle && (!idlest || e.since < idlest->since)) idlest = &e;
    }
    if (idlest) cut(*idlest, now);
  }
  if (taken_ >= limits_.maxTotal) {
    refusal = "too many connections";
  } else if (!takeSlot(*h)) {
    refusal = "too many connections from this address";
  }
  if (!refusal.empty()) {
    h->state = State::Refused;
    // A TLS client cannot read a plain answer, so it is just closed.
    if (tls) {
      ::shutdown(fd, SHUT_RDWR);
    } else {
      sendRaw(fd, rawAnswer(503, refusal));
      // Half closed: what the client still sends is read (so the answer is not lost to a
      // reset) until it closes, or the sweep cuts it.
      ::shutdown(fd, SHUT_WR);
    }
  }
  return h;
}

void ConnectionTable::close(Handle h) {
  std::lock_guard<std::mutex> lock(mutex_);
  freeSlot(*h);
  entries_.erase(h);
}

bool ConnectionTable::begin(Handle h, bool& last, Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Fails when sweep or open got there first; the caller must not serve the request then.
  if (h->state != State::Fresh && h->state != State::Idle) return false;
  h->state = State::Busy;
  h->since = now;
  ++h->requests;
  // True for the hundredth request, or once the connection is 120 seconds old by default.
  last = h->requests >= kMaxRequestsPerConnection || now - h->opened >= limits_.life;
  return true;
}

void ConnectionTable::end(Handle h, Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A connection cut during its request stays Closing instead of turning Idle again.
  if (h->state != State::Busy) return;
  h->state = State::Idle;
  h->since = now;
}

void ConnectionTable::sweep(Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Entry& e : entries_) {
    const auto inState = now - e.since;
    switch (e.state) {
      case State::Fresh:
        if (inState >= limits_.requestTimeout) {
          if (!e.tls) sendRaw(e.fd, rawAnswer(408, "request timed out"));
          freeSlot(e);
          e.state = State::Refused;
          // Restarts the clock, so the one-second grace of Refused counts from the 408.
          e.since = now;
          if (e.tls)
            ::shutdown(e.fd, SHUT_RDWR);
          else
            ::shutdown(e.fd, SHUT_WR);
        }
        break;
      case State::Idle:
        if (inState >= limits_.requestTimeout || now - e.opened >= limits_.life) cut(e, now);
        break;
      case State::Busy:
        // A request begun just before the life ran out still gets as long again: by default it is
        // cut at 240 seconds.
        if (now - e.opened >= 2 * limits_.life) cut(e, now);
        break;
      case State::Refused:
        // Told and half closed: a second to read the answer, then gone.
        if (inState >= std::chrono::seconds(1)) cut(e, now);
        break;
      case State::Closing:
        break;
    }
  }
}

int ConnectionTable::closeIdle() {
  std::lock_guard<std::mutex> lock(mutex_);
  int busy = 0;
  const auto now = Clock::now();
  for (Entry& e : entries_) {
    // Busy connections are left to finish. Refused ones are cut too, without the rest of their
    // grace.
    if (e.state == State::Busy)
      ++busy;
    else if (e.state != State::Closing)
      cut(e, now);
  }
  return busy;
}

int ConnectionTable::slotsTaken() {
  std::lock_guard<std::mutex> lock(mutex_);
  return taken_;
}

int ConnectionTable::slotsOf(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = perAddress_.find(address);
  return found == perAddress_.end() ? 0 : found->second;
}

}  // namespace server
