#include "play/play_review.h"

namespace loom {
namespace {

std::optional<TimingStats>& stored() {
  static std::optional<TimingStats> t;
  return t;
}

}  // namespace

void setLastPlayTiming(std::optional<TimingStats> timing) {
  stored() = std::move(timing);
}

const std::optional<TimingStats>& lastPlayTiming() {
  return stored();
}

}  // namespace loom
