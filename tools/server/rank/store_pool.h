// Stores for a server's worker threads: a database connection serves one request at a time, so
// each request leases one and gives it back; connections are opened as the threads need them.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "rank_store.h"

namespace rank {

class StorePool {
 public:
  using Opener = std::function<std::unique_ptr<Store>()>;
  explicit StorePool(Opener open) : open_(std::move(open)) {}

  class Lease {
   public:
    Lease(StorePool& pool, std::unique_ptr<Store> store) : pool_(pool), store_(std::move(store)) {}
    ~Lease() {
      if (store_) pool_.giveBack(std::move(store_));
    }
    Lease(Lease&& other) noexcept = default;
    Lease(const Lease&) = delete;
    Store& operator*() { return *store_; }
    Store* operator->() { return store_.get(); }
    // A connection that failed mid-request is dropped rather than handed to the next one.
    void discard() { store_.reset(); }

   private:
    StorePool& pool_;
    std::unique_ptr<Store> store_;
  };

  // Throws what the opener throws when no idle store is left and a new one cannot be opened.
  Lease lease() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        auto s = std::move(idle_.back());
        idle_.pop_back();
        return Lease(*this, std::move(s));
      }
    }
    return Lease(*this, open_());
  }

 private:
  void giveBack(std::unique_ptr<Store> s) {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(s));
  }

  Opener open_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Store>> idle_;
};

}  // namespace rank
