/*
 * Grants and returns connection slots under one mutex; each successful admit must be matched by
 * one release, which also wakes closeAll once the last slot is back.
 */
#include "connection_limits.h"

#include <sys/socket.h>

namespace server {

std::string ConnectionLimits::admit(const std::string& address, int fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (total_ >= maxTotal_) return "too many connections";
  int& mine = perAddress_[address];
  if (mine >= maxPer_) return "too many connections from this address";
  ++mine;
  ++total_;
  open_.insert(fd);
  return "";
}

void ConnectionLimits::release(const std::string& address, int fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  open_.erase(fd);
  --total_;
  // Dropping the entry at zero keeps the map to addresses that hold a connection.
  if (--perAddress_[address] <= 0) perAddress_.erase(address);
  if (total_ == 0) drained_.notify_all();
}

void ConnectionLimits::closeAll(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
  drained_.wait_for(lock, wait, [this] { return total_ == 0; });
}

}  // namespace server
