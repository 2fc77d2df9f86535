/*
 * Keeps finished plays as tables and loads them back. A play is encoded once and the same table
 * goes to the last-play file and, if it beats the kept score, to the best file of its track and
 * difficulty. Both kinds are read by one loader, which turns a missing or malformed table into
 * nullopt.
 */
#include "storage/replay_store.h"

#include "engine/io/digest.h"
#include "engine/log.h"
#include "storage/loadsave.h"

namespace loom {
namespace {

// The score is stored beside the encoded replay so that a later play can be compared without
// decoding it.
nlohmann::json toTable(const replay::Replay& r, const std::string& bytes, const PlayData& pd) {
  return {{"trackName", pd.trackName.value_or("")},
          {"trackDisplayName", pd.trackDisplayName.value_or(pd.trackName.value_or(""))},
          {"composerName", pd.composerName.value_or("")},
          {"level", pd.level.value_or("")},
          {"lvCursor", pd.lvCursor.value_or(1)},
          {"isLocal", pd.isLocal.value_or(false)},
          {"isStory", pd.isStory.value_or(false)},
          {"score", r.outcome.score},
          {"replay", replay::toText(bytes)}};
}

std::optional<KeptReplay> load(const std::string& file) {
  auto t = loadsave::loadTable(file);
  if (!t || !t->is_object()) return std::nullopt;
  try {
    KeptReplay k;
    auto bytes = replay::fromText(t->at("replay").get<std::string>());
    if (!bytes) return std::nullopt;
    std::string error;
    auto r = replay::decode(*bytes, error);
    if (!r) {
      engine::log("Replay unreadable: " + error);
      return std::nullopt;
    }
    k.replay = std::move(*r);
    k.bytes = std::move(*bytes);
    // trackName and level are required: at() throws without them and the replay is dropped. The
    // fields read with value() fall back to a default when absent.
    k.trackName = t->at("trackName").get<std::string>();
    k.trackDisplayName = t->value("trackDisplayName", k.trackName);
    k.composerName = t->value("composerName", "");
    k.level = t->at("level").get<std::string>();
    k.lvCursor = t->value("lvCursor", 1);
    k.isLocal = t->value("isLocal", false);
    k.isStory = t->value("isStory", false);
    return k;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::string lastReplayFile() {
  return engine::sha1Hex("replay:last");
}

// Track "abc" at cursor 2 hashes "replay:best:abc:2". Changing this format would leave the replays
// already kept out of reach.
std::string bestReplayFile(const std::string& trackName, int lvCursor) {
  return engine::sha1Hex("replay:best:" + trackName + ":" + std::to_string(lvCursor));
}

void keepReplay(const replay::Replay& r, const PlayData& pd) {
  if (r.usedAutoPlay() || playKind(pd) == PlayKind::Event) return;
  const std::string bytes = replay::encode(r);
  const nlohmann::json table = toTable(r, bytes, pd);
  if (!loadsave::saveTable(table, lastReplayFile())) engine::log("Replay not saved");
  // The last play is saved by now, so a failed or non-free play is still kept there.
  if (playKind(pd) != PlayKind::Free || !r.outcome.cleared() || !pd.trackName) return;
  const int diff = pd.lvCursor.value_or(1);
  const std::string best = bestReplayFile(*pd.trackName, diff);
  auto kept = loadsave::loadTable(best);
  // With nothing kept the score to beat is -1, so a cleared play scoring 0 is stored. An equal
  // score does not replace the kept one.
  const int keptScore = kept && kept->is_object() ? kept->value("score", -1) : -1;
  if (r.outcome.score > keptScore && !loadsave::saveTable(table, best))
    engine::log("Replay not saved");
}

std::optional<KeptReplay> lastReplay() {
  return load(lastReplayFile());
}

std::optional<KeptReplay> bestReplay(const std::string& trackName, int lvCursor) {
  return load(bestReplayFile(trackName, lvCursor));
}

}  // namespace loom
