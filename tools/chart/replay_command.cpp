// `tenvra-chart play CHART --replay FILE`: re-runs a replay on its chart with the play core alone
// and prints the outcome it computes, refusing a replay that does not belong to the chart or whose
// outcome differs.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "play/replay_run.h"
#include "play/timing_stats.h"
#include "storage/table_codec.h"

namespace chart_tool {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The replay bytes of FILE: a replay as it is, or a table the game kept in its documents
// directory (deciphered with the owner passphrase found next to it).
std::optional<std::string> replayBytes(const fs::path& file, std::string& error) {
  auto bytes = readAll(file);
  if (!bytes) {
    error = "cannot read " + file.string();
    return std::nullopt;
  }
  if (bytes->starts_with("TLRP")) return bytes;
  const auto owner = readAll(file.parent_path() / loom::loadsave::OWNER_FILE);
  auto table = loom::loadsave::decodeStored(*bytes, loom::loadsave::ownerPassphraseFrom(owner));
  if (!table || !table->is_object() || !table->contains("replay") ||
      !(*table)["replay"].is_string()) {
    error = file.string() + " is neither a replay nor a kept replay table";
    return std::nullopt;
  }
  auto raw = loom::replay::fromText((*table)["replay"].get<std::string>());
  if (!raw) error = file.string() + ": the kept replay is damaged";
  return raw;
}

}  // namespace

int replayCommand(const std::string& chartFile, const std::string& replayFile) {
  std::string error;
  auto bytes = replayBytes(replayFile, error);
  auto chart = readAll(chartFile);
  if (bytes && !chart) error = "cannot read " + chartFile;
  std::optional<loom::replay::Replay> replay;
  if (bytes && chart) replay = loom::replay::decode(*bytes, error);
  std::optional<loom::replay::RunResult> run;
  if (replay) run = loom::replay::verify(*replay, *chart, error);
  if (!run) {
    std::fprintf(stderr, "tenvra-chart play: replay refused: %s\n", error.c_str());
    return 1;
  }
  const auto& o = run->outcome;
  const auto timing = loom::analyseTiming(*run, replay->judgeMode);
  nlohmann::json out = {
      {"judge", {o.judge[1], o.judge[2], o.judge[3], o.judge[4]}},
      {"score", o.score},
      {"rate", loom::formatRate(o.rate)},
      {"maxCombo", o.maxCombo},
      {"gauge", o.gaugeUnits / 100.0},
      {"isFinished", true},
      {"isCleared", o.cleared()},
      {"timing",
       {{"early", timing.early},
        {"late", timing.late},
        {"meanMs", std::round(timing.meanMs * 10) / 10},
        {"spreadMs", std::round(timing.spreadMs * 10) / 10}}},
      {"replay",
       {{"bytes", bytes->size()},
        {"events", replay->events.size()},
        {"gameVersion", replay->gameVersion},
        {"chart", loom::replay::hashHex(replay->chartHash)}}},
  };
  std::printf("%s\n", out.dump().c_str());
  return 0;
}

}  // namespace chart_tool
