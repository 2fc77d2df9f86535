// Counts the open connections, in all and per client address, so one address cannot take
// every slot.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace server {

class ConnectionLimits {
 public:
  ConnectionLimits(int maxTotal, int maxPerAddress) : maxTotal_(maxTotal), maxPer_(maxPerAddress) {}

  // Takes a slot for `fd` from `address`; empty when granted, else why not.
  std::string admit(const std::string& address, int fd);
  void release(const std::string& address, int fd);
  // Cuts every open connection short (their threads then end) and waits up to `wait` for them.
  void closeAll(std::chrono::milliseconds wait);

 private:
  std::mutex mutex_;
  std::condition_variable drained_;
  int maxTotal_;
  int maxPer_;
  int total_ = 0;
  std::map<std::string, int> perAddress_;
  std::set<int> open_;
};

}  // namespace server
