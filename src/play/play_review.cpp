/*
 * Holds the last play's timing analysis and replay in function-local statics that outlive the play
 * scene. Both start empty; each setter replaces the whole value, and getters return references
 * that see later changes.
 */
#include "play/play_review.h"

namespace loom {
namespace {

std::optional<TimingStats>& stored() {
  static std::optional<TimingStats> t;
  return t;
}

std::optional<replay::Replay>& storedReplay() {
  static std::optional<replay::Replay> r;
  return r;
}

}  // namespace

void setLastPlayReplay(std::optional<replay::Replay> r) {
  storedReplay() = std::move(r);
}

const std::optional<replay::Replay>& lastPlayReplay() {
  return storedReplay();
}

void setLastPlayTiming(std::optional<TimingStats> timing) {
  stored() = std::move(timing);
}

const std::optional<TimingStats>& lastPlayTiming() {
  return stored();
}

}  // namespace loom
