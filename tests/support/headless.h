// A headless engine for tests: virtual clock, scripted input, fresh temporary directories.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/headless/headless_backend.h"
#include "engine/io/files.h"

namespace loomtest {

// A fresh directory under the system temp, removed when the object goes.
class TempDir {
 public:
  explicit TempDir(const std::string& tag = "loom");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class Headless {
 public:
  explicit Headless(uint64_t seed = 1, const std::string& resourceDir = "");
  ~Headless();

  engine::Engine& engine() { return *engine_; }
  engine::HeadlessBackend& backend() { return *backend_; }
  const std::string& dataDir() const { return data_.path(); }

  // Runs frames until the clock reaches `ms` (the frame at or after it included).
  void runUntil(double ms);
  void runFrames(int n);
  double now() const { return engine_->now(); }

 private:
  TempDir data_;
  engine::HeadlessBackend* backend_ = nullptr;
  std::unique_ptr<engine::Engine> engine_;
};

}  // namespace loomtest
