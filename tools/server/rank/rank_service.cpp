/*
 * Answers the rankings' requests: handle picks the method by name, leases one Store for the whole
 * request and passes it to a handler, which checks the JSON fields, calls the store and builds an
 * Answer. setName, submitPlay and forgetPlayer go through authenticate before they touch the
 * player's data. submitPlay depends on its order, which is to count the attempt, authenticate,
 * check the fields, decode, verify and then store, so that a request refused early never costs a
 * re-run. Refusals are returned as rankError answers, while an exception from any step ends in
 * handle as a 503.
 */
#include "rank_service.h"

#include <algorithm>

#include "player_name.h"
#include "secrets.h"

namespace rank {
namespace {

using nlohmann::json;

// Missing, not a string, empty and too long all give nullopt, so a caller that must tell them
// apart has to look at the request again. maxBytes counts bytes, not characters.
std::optional<std::string> stringField(const json& r, const char* key, size_t maxBytes) {
  const auto it = r.find(key);
  if (it == r.end() || !it->is_string()) return std::nullopt;
  // Held by reference so that the length is checked before the text is copied.
  const auto& s = it->get_ref<const std::string&>();
  if (s.empty() || s.size() > maxBytes) return std::nullopt;
  return s;
}

// A float such as 2.0 or a string "2" is refused, not converted. The value is read as long long
// before the range check, since narrowing first would turn 4294967297 into 1.
std::optional<int> difficultyField(const json& r) {
  const auto it = r.find("difficulty");
  if (it == r.end() || !it->is_number_integer()) return std::nullopt;
  const auto d = it->get<long long>();
  if (d < 1 || d > 3) return std::nullopt;
  return static_cast<int>(d);
}

// Track ids are catalogue ids: short, lowercase letters and digits.
bool validTrack(const std::string& t) {
  // The characters allowed below include no dot or slash, which keeps the id a single directory
  // name when chartPathFor joins it to a path. An empty id would pass here; the callers'
  // stringField has already turned it away.
  if (t.size() > 64) return false;
  for (char c : t)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
  return true;
}

// The player's id is left out on purpose of the data sent: boards show names, and getRanking marks
// the caller's own row with "me" instead.
json rowJson(const RankRow& r) {
  return {{"rank", r.rank}, {"name", r.name}, {"score", r.score}, {"rate", r.rate}};
}

}  // namespace

Answer rankError(int status, const std::string& code, const std::string& reason) {
  return {status, json{{"error", reason}, {"code", code}}};
}

// The pool is kept by reference and must outlive the service. nowMs has to count in milliseconds,
// because windowMs is subtracted from it.
RankService::RankService(StorePool& stores, Verifier verify, RankLimits limits,
                         std::function<long long()> nowMs)
    : stores_(stores), verify_(std::move(verify)), limits_(limits), now_(std::move(nowMs)) {}

std::optional<Answer> RankService::handle(const json& request, const std::string& address) {
  const auto method = request.find("method");
  if (method == request.end() || !method->is_string()) return std::nullopt;
  const auto& name = method->get_ref<const std::string&>();
  static const char* const kOwn[] = {"registerPlayer", "setName", "submitPlay", "getRanking",
                                     "forgetPlayer"};
  // Names not listed here return nothing before a store is leased, so requests meant for other
  // methods take none from the pool.
  if (std::find(std::begin(kOwn), std::end(kOwn), name) == std::end(kOwn)) return std::nullopt;
  // Declared outside the try so that the catch block can discard it. It is still empty there when
  // leasing itself threw.
  std::optional<StorePool::Lease> lease;
  try {
    lease.emplace(stores_.lease());
    Store& store = **lease;
    if (name == "registerPlayer") {
      // Counted by address only, so one machine cannot fill the table with players.
      const long long now = now_();
      // The counts leave out the attempt being recorded, hence >= below: with a limit of 60, the
      // 60th request sees 59 and passes, and the 61st sees 60 and is refused. Refused attempts are
      // recorded too.
      const auto a = store.countAndRecordAttempt("", address, now, now - limits_.windowMs);
      if (a.byAddress >= limits_.perAddress)
        return rankError(429, "RATE_LIMITED", "too many requests; try again in a minute");
      return registerPlayer(store);
    }
    if (name == "setName") return setName(store, request);
    if (name == "submitPlay") return submitPlay(store, request, address);
    if (name == "getRanking") return getRanking(store, request);
    // The last name falls through to here, so a name added to kOwn needs its own branch above or
    // it would run forgetPlayer.
    return forgetPlayer(store, request);
  } catch (const std::exception&) {
    if (lease) lease->discard();
    // The store's message may name tables or hosts; the player only needs to try later.
    return rankError(503, "STORE_UNAVAILABLE", "the rankings are not available now");
  }
}

Answer RankService::registerPlayer(Store& store) {
  // addPlayer returns false when the id is taken; each new try draws a fresh id and secret.
  for (int attempt = 0; attempt < 4; ++attempt) {
    PlayerRow p;
    p.id = randomHex(16);
    // This answer is the one place the secret appears in clear. The store gets its hash, so a lost
    // secret cannot be read back.
    const std::string secret = randomHex(32);
    p.secretHash = sha256Hex(secret);
    // Six hex digits are 24 bits, which fit an unsigned: an id starting "00ff10" gives 65296.
    p.name = defaultName(static_cast<unsigned>(std::stoul(p.id.substr(0, 6), nullptr, 16)));
    p.createdAt = now_();
    if (store.addPlayer(p)) return {200, json{{"id", p.id}, {"secret", secret}, {"name", p.name}}};
  }
  return rankError(503, "STORE_UNAVAILABLE", "could not register a player");
}

// Gives either the player or a finished error answer, which callers return as it is. The size
// limits leave room above the 32 and 64 characters that registerPlayer hands out.
std::variant<PlayerRow, Answer> RankService::authenticate(Store& store, const json& r) {
  const auto id = stringField(r, "id", 64);
  const auto secret = stringField(r, "secret", 128);
  if (!id || !secret) return rankError(400, "BAD_REQUEST", "id and secret are needed");
  auto player = store.player(*id);
  // One answer for an unknown id and a wrong secret, so ids cannot be probed.
  if (!player || !sameHash(player->secretHash, sha256Hex(*secret)))
    return rankError(403, "BAD_SECRET", "unknown player or wrong secret");
  return *player;
}

Answer RankService::setName(Store& store, const json& r) {
  auto who = authenticate(store, r);
  if (auto* a = std::get_if<Answer>(&who)) return *a;
  const auto it = r.find("name");
  // A name over 256 bytes is dropped before validName sees it and gets the same BAD_NAME as an
  // invalid one. What is stored and sent back is validName's result, not the text of the request.
  const std::optional<std::string> name =
      it != r.end() && it->is_string() && it->get_ref<const std::string&>().size() <= 256
          ? validName(it->get_ref<const std::string&>())
          : std::nullopt;
  if (!name)
    return rankError(400, "BAD_NAME",
                     "a name is 1 to 16 visible characters, without control or invisible ones");
  store.setName(std::get<PlayerRow>(who).id, *name);
  return {200, json{{"name", *name}}};
}

Answer RankService::submitPlay(Store& store, const json& r, const std::string& address) {
  // Counted before anything else, so a flood of bad submissions is limited like good ones.
  const long long now = now_();
  // A request without a usable id is judged by address alone, since the per-player test below is
  // skipped when claimed is empty.
  const auto claimed = stringField(r, "id", 64);
  const auto attempts =
      store.countAndRecordAttempt(claimed.value_or(""), address, now, now - limits_.windowMs);
  if ((claimed && attempts.byPlayer >= limits_.perPlayer) ||
      attempts.byAddress >= limits_.perAddress)
    return rankError(429, "RATE_LIMITED", "too many submissions; try again in a minute");
  auto who = authenticate(store, r);
  if (auto* a = std::get_if<Answer>(&who)) return *a;
  const PlayerRow& player = std::get<PlayerRow>(who);
  const auto track = stringField(r, "track", 64);
  const auto difficulty = difficultyField(r);
  if (!track || !validTrack(*track) || !difficulty)
    return rankError(400, "BAD_REQUEST", "a track and a difficulty from 1 to 3 are needed");
  // The longest base64 text for maxReplayBytes: 262144 bytes give 262146 / 3 * 4 = 349528
  // characters. Longer text is refused before any decoding.
  const auto encoded = stringField(r, "replay", (limits_.maxReplayBytes + 2) / 3 * 4);
  std::string replay;
  if (!encoded) {
    // stringField does not say why it failed. A non-empty string can only have failed by its
    // length, so it gets 413, and the rest gets 400.
    const auto it = r.find("replay");
    if (it != r.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
      return rankError(413, "REPLAY_TOO_LARGE", "the replay is larger than any play can be");
    return rankError(400, "BAD_REQUEST", "a replay is needed");
  }
  if (!decodeBase64(*encoded, replay))
    return rankError(400, "BAD_REQUEST", "the replay is not base64");
  auto verdict = verify_(*track, *difficulty, replay);
  if (auto* no = std::get_if<Refusal>(&verdict)) return rankError(422, no->code, no->reason);
  const Verified& v = std::get<Verified>(verdict);
  // Score, rate and combo come from the verifier's result, never from the request. The play is
  // dated by the time read on arrival, not by when the re-run ended.
  PlayRow play{player.id,  *track,       *difficulty, v.score, v.rate,
               v.maxCombo, v.replayHash, replay,      now};
  const auto stored = store.addPlay(play);
  if (stored.status == AddPlay::Duplicate)
    return rankError(409, "REPLAY_DUPLICATE", "this replay was submitted before");
  // The player was there at authenticate but may have been forgotten while the replay was re-run.
  if (stored.status == AddPlay::UnknownPlayer)
    return rankError(403, "BAD_SECRET", "unknown player or wrong secret");
  json answer{
      {"score", v.score}, {"rate", v.rate}, {"maxCombo", v.maxCombo}, {"newBest", stored.newBest}};
  // Read after the play is stored, so the rank already counts it. "best" is the player's best on
  // this chart and can be higher than the score just sent when newBest is false.
  if (const auto mine = store.rankOf(*track, *difficulty, player.id)) {
    answer["rank"] = mine->rank;
    answer["best"] = rowJson(*mine);
  }
  return {200, answer};
}

Answer RankService::getRanking(Store& store, const json& r) {
  const auto track = stringField(r, "track", 64);
  const auto difficulty = difficultyField(r);
  if (!track || !validTrack(*track) || !difficulty)
    return rankError(400, "BAD_REQUEST", "a track and a difficulty from 1 to 3 are needed");
  int count = limits_.topCount;
  // Clamped as long long before narrowing: with a topCount of 50, -5 becomes 1 and 500 becomes 50.
  // A count that is not an integer is ignored and the default stays.
  if (const auto it = r.find("count"); it != r.end() && it->is_number_integer())
    count = static_cast<int>(std::clamp<long long>(it->get<long long>(), 1, limits_.topCount));
  json top = json::array();
  for (const auto& row : store.top(*track, *difficulty, count)) top.push_back(rowJson(row));
  json answer{{"track", *track}, {"difficulty", *difficulty}, {"top", top}};
  // Anyone may read a board; a player's own place needs only their public id.
  if (const auto id = stringField(r, "id", 64)) {
    // An id with no best on this board is no error: the answer then has only the top rows, without
    // "rank" or "around".
    if (const auto mine = store.rankOf(*track, *difficulty, *id)) {
      answer["rank"] = mine->rank;
      json around = json::array();
      for (const auto& row : store.around(*track, *difficulty, *id, limits_.around)) {
        json j = rowJson(row);
        if (row.playerId == *id) j["me"] = true;
        around.push_back(j);
      }
      answer["around"] = around;
    }
  }
  return {200, answer};
}

Answer RankService::forgetPlayer(Store& store, const json& r) {
  auto who = authenticate(store, r);
  if (auto* a = std::get_if<Answer>(&who)) return *a;
  store.forgetPlayer(std::get<PlayerRow>(who).id);
  return {200, json{{"forgotten", true}}};
}

}  // namespace rank
