// Reads a chart in the game's BMS subset from the game's files, with the log lines the game
// writes; the reading itself is in bms_chart.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/io/files.h"
#include "play/bms_chart.h"

namespace loom::bmsReader {

// Source of the "sync" setting (integer milliseconds), read once at the start of every read.
using SyncSource = std::function<double()>;

// Reads chart text with a sync offset already known. No record (and one log line) when the
// chart is outside what the game can play: no usable tempo, a bad measure length, absurd length.
std::optional<Chart> parseText(std::string_view text, const LaneIndex& laneIndex, double syncMs);

// Reads the chart file at `path`; logs the sync value first, "File not exists: " + path when
// the file cannot be read.
std::optional<Chart> parseFile(const std::string& path, const LaneIndex& laneIndex,
                               const SyncSource& sync);

// The game's entry: "P" is the downloaded chart in the temporary directory; any other name is
// looked up in `resDir`, or in the resource directory when none is given.
std::optional<Chart> parse(std::string_view loc, const LaneIndex& laneIndex, const SyncSource& sync,
                           std::optional<engine::Dir> resDir = {});
std::string chartPath(std::string_view loc, std::optional<engine::Dir> resDir = {});

namespace detail {
// parseFile, naming the file `shownName` in its "File not exists: " line.
std::optional<Chart> parseFileAs(const std::string& path, std::string_view shownName,
                                 const LaneIndex& laneIndex, const SyncSource& sync);
}  // namespace detail

}  // namespace loom::bmsReader
