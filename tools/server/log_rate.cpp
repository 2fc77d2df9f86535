/*
 * Keeps a token bucket per address, refilled lazily: level() works out the fill from the time
 * passed, and take() stores it before spending a token, under the lock.
 */
#include "log_rate.h"

#include <algorithm>

namespace server {

double RateLimiter::level(const Bucket& b, Clock::time_point now) const {
  const double seconds = std::chrono::duration<double>(now - b.at).count();
  // At 2 per second, 4 tokens become 7 after 1.5 seconds if the burst allows.
  return std::min(burst_, b.tokens + std::max(0.0, seconds) * perSecond_);
}

bool RateLimiter::take(const std::string& address, Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = buckets_.find(address);
  if (found == buckets_.end()) {
    // Full buckets say nothing a new one would not: drop them to keep the table bounded.
    if (buckets_.size() >= maxAddresses_) {
      for (auto it = buckets_.begin(); it != buckets_.end();)
        it = level(it->second, now) >= burst_ ? buckets_.erase(it) : std::next(it);
      // The table is still at its bound, so the new address is refused.
      if (buckets_.size() >= maxAddresses_) return false;
    }
    found = buckets_.emplace(address, Bucket{burst_, now}).first;
  }
  Bucket& b = found->second;
  b.tokens = level(b, now);
  b.at = now;
  if (b.tokens < 1.0) return false;
  b.tokens -= 1.0;
  return true;
}

}  // namespace server
