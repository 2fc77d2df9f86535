// Lines per client address: a bucket that fills at a steady rate and holds a burst, so a player
// behind a shared address is never refused while one address cannot fill the disk.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  RateLimiter(double perSecond, double burst, std::size_t maxAddresses = 65536)
      : perSecond_(perSecond), burst_(burst), maxAddresses_(maxAddresses) {}

  // Takes one token for `address`; false when its bucket is empty.
  bool take(const std::string& address, Clock::time_point now = Clock::now());

 private:
  struct Bucket {
    double tokens;
    Clock::time_point at;
  };
  double level(const Bucket& b, Clock::time_point now) const;

  std::mutex mutex_;
  double perSecond_;
  double burst_;
  std::size_t maxAddresses_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace server
