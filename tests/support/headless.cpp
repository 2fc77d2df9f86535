/*
 * Gives each test its own data directory and an engine that advances only when stepped, so time
 * passes by frames and not by the wall clock. File paths are configured before the engine is
 * built.
 */
#include "support/headless.h"

#include <unistd.h>

#include <atomic>

namespace loomtest {

TempDir::TempDir(const std::string& tag) {
  static std::atomic<int> counter{0};
  auto p = std::filesystem::temp_directory_path() /
           (tag + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  path_ = p.string();
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal without throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

Headless::Headless(uint64_t seed, const std::string& resourceDir) : data_("loom-headless") {
  engine::DirConfig dirs = engine::dataDirs(data_.path(), {});
  dirs.resource = resourceDir.empty() ? std::string(LOOM_TEST_RESOURCE_DIR) : resourceDir;
  engine::files::configure(dirs);
  auto backend = std::make_unique<engine::HeadlessBackend>();
  // Kept as a plain pointer because the engine takes ownership below; it is valid only while
  // engine_ lives.
  backend_ = backend.get();
  engine::EngineConfig config;
  config.seed = seed;
  engine_ = std::make_unique<engine::Engine>(std::move(backend), config);
}

Headless::~Headless() {
  // The engine goes first, while its data directory still exists; data_ removes that afterwards.
  engine_.reset();
}

void Headless::runUntil(double ms) {
  while (engine_->now() < ms - 1e-9) engine_->step();
}

void Headless::runFrames(int n) {
  for (int i = 0; i < n; ++i) engine_->step();
}

}  // namespace loomtest
