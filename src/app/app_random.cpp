/*
 * Sends each request to a replaceable function kept in a function-local static; while that is
 * empty, the engine's generator answers instead.
 */
#include "app/app_random.h"

#include "engine/engine.h"

namespace loom {
namespace {
std::function<int64_t(int64_t, int64_t)>& source() {
  static std::function<int64_t(int64_t, int64_t)> s;
  return s;
}
}  // namespace

int64_t randomBetween(int64_t lo, int64_t hi) {
  if (source()) return source()(lo, hi);
  return engine::Engine::current().random().between(lo, hi);
}

void setRandomSource(std::function<int64_t(int64_t, int64_t)> s) {
  source() = std::move(s);
}

}  // namespace loom
