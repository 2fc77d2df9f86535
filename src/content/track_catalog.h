// The catalogue the running game uses: loaded once at start-up, read everywhere.
#pragma once

#include "content/track_data.h"

namespace loom {

const TrackData& trackData();
void setTrackData(TrackData data);

}  // namespace loom
