// The open connections and their slots: in all and per client address, with idle kept-alive
// connections given up first when the slots run short, and every connection's life bounded.
// The sockets belong to the HTTP library; this only ever shuts one down, never closes it.
#pragma once

#include <chrono>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

struct SlotLimits {
  int maxTotal = 1024;
  int maxPerAddress = 256;
  std::chrono::milliseconds requestTimeout{10000};  // from connecting, or from the last answer,
                                                    // to a whole request
  std::chrono::milliseconds life{120000};           // no request starts after this; cut at twice it
};

class ConnectionTable {
 public:
  using Clock = std::chrono::steady_clock;
  enum class State { Fresh, Busy, Idle, Refused, Closing };

  struct Entry {
    int fd = -1;
    bool tls = false;
    std::string address;
    State state = State::Fresh;
    Clock::time_point opened;
    Clock::time_point since;  // of the state
    int requests = 0;
    bool counted = false;  // holds a slot
  };
  using Handle = std::list<Entry>::iterator;

  explicit ConnectionTable(SlotLimits limits) : limits_(limits) {}

  // A new connection. When the slots are full the longest idle kept-alive connection is closed
  // to make room; when none is idle (or its address has all of its own) the new one is Refused.
  Handle open(int fd, bool tls, const std::string& address, Clock::time_point now = Clock::now());
  void close(Handle h);
  // A request has arrived whole; false when the connection has been refused or timed out. `last`
  // tells the request is to be the last on this connection.
  bool begin(Handle h, bool& last, Clock::time_point now = Clock::now());
  void end(Handle h, Clock::time_point now = Clock::now());
  // Ends what has waited too long: a request not whole within the timeout (a 408 on plain
  // connections), an idle connection past its time, a connection past its life.
  void sweep(Clock::time_point now = Clock::now());
  // At shutdown: closes every connection not in a request. Returns how many are in one.
  int closeIdle();

  int slotsTaken();
  int slotsOf(const std::string& address);

  static constexpr int kMaxRequestsPerConnection = 100;

 private:
  bool takeSlot(Entry& e);
  void freeSlot(Entry& e);
  // Stops the socket, so the library closes it; the table keeps the entry until close().
  void cut(Entry& e, Clock::time_point now);

  std::mutex mutex_;
  SlotLimits limits_;
  std::list<Entry> entries_;
  int taken_ = 0;
  std::unordered_map<std::string, int> perAddress_;
};

// The whole answer to a refused connection, written before anything else on it.
std::string rawAnswer(int status, const std::string& why);

}  // namespace server
