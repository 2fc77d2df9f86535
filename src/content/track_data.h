// `trackData`: the catalogue of the game's tracks, read once from the shipped data file
// "res/datas/trackData.json" in the resource directory. Nothing changes it at run time.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace loom {

inline constexpr const char* kTrackDataFile = "res/datas/trackData.json";

struct TrackRecord {
  std::optional<std::string> displayName;  // the identifier is shown when absent
  std::string composer;
  std::array<std::string, 3> diff;  // levels "01".."10" of difficulty 1, 2, 3; name the charts
  double bpm = 0;
  std::array<int, 2> preview = {0, 0};  // start and end of the preview excerpt, ms
  std::string hash;                     // names the music file: hash + ".ogg"
  std::optional<std::string> lock;      // "local": chart and music ship with the app
  std::optional<std::string> font;      // font of the title; the caller's font when absent

  bool isLocal() const { return lock == "local"; }
};

struct TrackData {
  std::vector<std::string> index;  // the tracks offered, in display order
  // Every record, also those not in `index` (never listed or played; their fields may be
  // missing and then keep the defaults above).
  std::map<std::string, TrackRecord, std::less<>> tracks;

  const TrackRecord* find(std::string_view id) const;
  // displayName, or the identifier itself.
  std::string titleOf(std::string_view id) const;
  // Identifier at a 1-based position of `index` (as the "lastSelectedTrack" setting stores).
  std::optional<std::string> idAt(int position) const;
};

struct TrackDataResult {
  std::optional<TrackData> data;
  std::string error;  // names the fault when data is absent
};

// Reads and checks a catalogue: every entry of `index` must have a record with three two-digit
// levels, a tempo, a preview window and a 40-hex-digit hash.
TrackDataResult parseTrackData(std::string_view json);
// The shipped catalogue from the resource directory.
TrackDataResult loadTrackData();

}  // namespace loom
