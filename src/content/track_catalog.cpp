/*
 * Keeps the one catalogue in a function-local static. Setting it assigns in place, so references
 * from trackData() stay valid and show the new contents.
 */
#include "content/track_catalog.h"

namespace loom {
namespace {
TrackData& current() {
  static TrackData d;
  return d;
}
}  // namespace

const TrackData& trackData() {
  return current();
}
void setTrackData(TrackData data) {
  current() = std::move(data);
}

}  // namespace loom
