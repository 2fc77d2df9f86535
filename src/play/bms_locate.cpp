// Where the game's charts live and the log lines of reading them; kept apart from the reader so
// the reader builds without the platform.
#include <cmath>
#include <cstdio>

#include "build_settings.h"
#include "engine/io/files.h"
#include "engine/log.h"
#include "play/bms_reader.h"
#include "play/play_data.h"

namespace loom::bmsReader {
namespace {

std::string formatNumber(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.14g", value);
  return text;
}

double readSync(const SyncSource& sync) {
  const double value = sync ? sync() : 0;
  engine::log("syncValue : " + formatNumber(value));
  return std::isfinite(value) ? value : 0;
}

}  // namespace

std::optional<Chart> parseText(std::string_view text, const LaneIndex& laneIndex, double syncMs) {
  std::string error;
  auto chart = readText(text, laneIndex, syncMs, error);
  if (!chart) engine::log("Chart rejected: " + error);
  return chart;
}

std::optional<Chart> detail::parseFileAs(const std::string& path, std::string_view shownName,
                                         const LaneIndex& laneIndex, const SyncSource& sync) {
  const double syncMs = readSync(sync);
  // Bounded like a chart download, and never blocked by a FIFO in the caches.
  const std::optional<std::string> text =
      engine::files::readFile(path, static_cast<std::size_t>(build_settings::kMaxChartBytes));
  if (!text) {
    engine::log("File not exists: " + std::string(shownName));
    return std::nullopt;
  }
  return parseText(*text, laneIndex, syncMs);
}

std::optional<Chart> parseFile(const std::string& path, const LaneIndex& laneIndex,
                               const SyncSource& sync) {
  return detail::parseFileAs(path, path, laneIndex, sync);
}

std::string chartPath(std::string_view loc, std::optional<engine::Dir> resDir) {
  if (loc == DOWNLOADED_CHART) return engine::files::pathFor(loc, engine::Dir::Temporary);
  return engine::files::pathFor(loc, resDir.value_or(engine::Dir::Resource));
}

std::optional<Chart> parse(std::string_view loc, const LaneIndex& laneIndex, const SyncSource& sync,
                           std::optional<engine::Dir> resDir) {
  return detail::parseFileAs(chartPath(loc, resDir), loc, laneIndex, sync);
}

}  // namespace loom::bmsReader
