/*
 * Holds the fixed list of settings, keyed by name, each with an optional JSON value and a string
 * of its own. The list is built on the first call and every caller gets a reference to that same
 * constant map.
 */
#include "storage/setting_tables.h"

namespace loom::settings {

// The transparent comparator std::less<> lets a caller look up a string_view or literal without
// building a std::string.
const std::map<std::string, SettingEntry, std::less<>>& settingTables() {
  using nlohmann::json;
  // The values are written json(false), with parentheses, because braces can select the library's
  // list constructor and give an array holding false. Only "language" has no value, which keeps
  // "not chosen" apart from a real one. Names must be unique: the map keeps one entry per key and
  // drops a repeated one silently.
  static const std::map<std::string, SettingEntry, std::less<>> tables = {
      {"language",
       {std::nullopt, "A4EF304BA42A200BAFD78B046E0869AF9183F6EEE5524AEAD5DCB3A5AB5F8F3F"}},
      {"debugMode",
       {json(false), "7FDBB49E368D4A36807B1F98DB7613652163AE583907C06D510B4BA9CC6DA3C9"}},
      {"clapSound",
       {json(false), "9A82D44B079E9EF5B8E0076B93BA15C05913462697CC7D432B482842A4ECD79D"}},
      {"autoPlay",
       {json(false), "CDB595E84F435042037071DC22E53D3115F4252D8C5BD5DFC41B6651983B0E6D"}},
      {"showFPS", {json(true), "B299CDDB4F7DDC09AE8BF6BFB08F2DBCD03FE3EA0D3D4AAB47B4573AF3942C8C"}},
      {"sync", {json(0), "75C75EFE327A8EF35A072F25117961F5B99E35035DC9BD86493DD29FD7BC07EB"}},
      {"noteSpeed",
       {json(200), "3F32E3DDDE6C2C6895F21A5CF2B091E438B8BB188F8B24963E2B0701C602E7AE"}},
      {"lastSelectedTrack",
       {json(1), "DBA2B782858659981273358ACF8A214616C6095856B26A09365668F918DDDF3C"}},
      {"lastSelectedDiff",
       {json(1), "0056FDEB514EC95368082F3B580EDC760C8EA6ED5F09C36ADDB8792A585A3937"}},
      {"mirror", {json(false), "0056FDEB514EC95368082F3B580EDC760C8EA6ED5F09C36ADDB8792A585A1231"}},
      {"random", {json(false), "0056FDEB514EC95368082F3B580EDC760C8EA6ED5F09C36ADDB8792A585A0000"}},
      {"clap", {json(false), "0056FDEB514EC95368082F3B580EDC760C8EA6ED5F09C36ADDB8792A585A0001"}},
      // Counters and the credits flag that the achievements read; without entries they could
      // never be stored and those achievements could never be earned.
      {"playCount", {json(0), "21143EFD582487662149A616A064FCFA501834172E1E838F9F91FB9CD0666E47"}},
      {"accumulateScore",
       {json(0), "58D559BF5F5AFCF9DCEFD0360B0EAADC7A8B236A1269A107AD830A4C4A92A1F1"}},
      {"creditViewed",
       {json(false), "D9639EC3C185DD0475A7E2811E80319E40633960D1E95DD4985B092F91012235"}},
      {"preciseInput",
       {json(false), "19FA70D93B4F468CF073FE2E82888F96F056818DD1F1A87D1ED002B6F1EB962C"}},
      {"fastSlow",
       {json(false), "E8BCFCC809E8C24F58094363BAA53C6648FDFDA9C22FF93D1B1077F6B97F4429"}},
  };
  return tables;
}

}  // namespace loom::settings
