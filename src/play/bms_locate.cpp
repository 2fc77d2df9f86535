// Where the game's charts live; kept apart from the reader so the reader builds on its own.
#include "engine/io/files.h"
#include "play/bms_reader.h"
#include "play/play_data.h"

namespace loom::bmsReader {

std::string chartPath(std::string_view loc, std::optional<engine::Dir> resDir) {
  if (loc == DOWNLOADED_CHART) return engine::files::pathFor(loc, engine::Dir::Temporary);
  return engine::files::pathFor(loc, resDir.value_or(engine::Dir::Resource));
}

std::optional<Chart> parse(std::string_view loc, const LaneIndex& laneIndex, const SyncSource& sync,
                           std::optional<engine::Dir> resDir) {
  return detail::parseFileAs(chartPath(loc, resDir), loc, laneIndex, sync);
}

}  // namespace loom::bmsReader
