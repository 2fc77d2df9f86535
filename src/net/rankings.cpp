/*
 * Talks to the ranking server: registers a player, submits replays, reads boards, and changes or
 * forgets the player. The account and the plays still to be sent live in two saved tables that are
 * read afresh at each use, so no copy is kept in memory. Calls that need an account pass through
 * ensureAccount(), which registers first if necessary, and every request goes through post(),
 * which tracks it in pending_ until it is answered. A play that gets no usable answer is queued,
 * and flushQueue() later sends the queue one play at a time.
 */
#include "net/rankings.h"

#include <memory>

#include "engine/log.h"
#include "storage/loadsave.h"

namespace loom {
namespace {

using nlohmann::json;

std::optional<RankEntry> entryOf(const json& j) {
  if (!j.is_object()) return std::nullopt;
  const auto rank = j.find("rank");
  const auto name = j.find("name");
  const auto score = j.find("score");
  // A row without these three is dropped alone and the rest of the board is kept. A score written
  // as 3.0 is not an integer here and is refused too.
  if (rank == j.end() || !rank->is_number_integer() || name == j.end() || !name->is_string() ||
      score == j.end() || !score->is_number_integer())
    return std::nullopt;
  RankEntry e{rank->get<long long>(), name->get<std::string>(), score->get<long long>(), 0,
              j.value("me", false)};
  // The rate is optional and stays 0 when absent or not an integer.
  if (const auto rate = j.find("rate"); rate != j.end() && rate->is_number_integer())
    e.rate = rate->get<int>();
  return e;
}

std::vector<RankEntry> entriesOf(const json& a) {
  std::vector<RankEntry> out;
  if (!a.is_array()) return out;
  for (const auto& j : a)
    if (auto e = entryOf(j)) out.push_back(std::move(*e));
  return out;
}

std::optional<json> account() {
  auto t = loadsave::loadTable(kRankAccountTable);
  // An account counts only with both id and secret as strings, so callers can read these two
  // without checking again. The name may be missing.
  if (!t || !t->is_object() || !t->contains("id") || !(*t)["id"].is_string() ||
      !t->contains("secret") || !(*t)["secret"].is_string())
    return std::nullopt;
  return t;
}

json queue() {
  auto t = loadsave::loadTable(kRankQueueTable);
  // Whatever is on disk, the result has a "plays" array. A missing key becomes null under this
  // non-const [] and fails the array test.
  if (!t || !t->is_object() || !(*t)["plays"].is_array()) return json{{"plays", json::array()}};
  return *t;
}

}  // namespace

std::string encodeBase64(const std::string& bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Packs three bytes into 24 bits, read back as four groups of 6. The casts keep bytes from
    // 0x80 up from turning negative. "Man" gives "TWFu", and the single byte "M" gives "TQ==",
    // with = for each missing byte.
    const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 |
                       (i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0) |
                       (i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0);
    out += digits[(n >> 18) & 63];
    out += digits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? digits[n & 63] : '=';
  }
  return out;
}

std::optional<RankBoard> parseRankBoard(const std::string& body) {
  // The false turns exceptions off: a malformed body gives a discarded value, tested on the next
  // line. "top" must be present before it is read, as [] on a const object needs an existing key.
  const json j = json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("top")) return std::nullopt;
  RankBoard b;
  b.top = entriesOf(j["top"]);
  if (const auto r = j.find("rank"); r != j.end() && r->is_number_integer())
    b.myRank = r->get<long long>();
  if (j.contains("around")) b.around = entriesOf(j["around"]);
  return b;
}

RankSubmit parseRankSubmit(long status, const std::string& body) {
  RankSubmit s;
  const json j = json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    s.code = "BAD_ANSWER";
    s.reason = "the server's answer could not be read";
    return s;
  }
  // Only status 200 with a score counts as verified; a 200 without one falls through to the
  // refusal below.
  if (status == 200 && j.contains("score")) {
    s.verified = true;
    s.newBest = j.value("newBest", false);
    if (const auto r = j.find("rank"); r != j.end() && r->is_number_integer())
      s.rank = r->get<long long>();
    return s;
  }
  s.code = j.value("code", "REFUSED");
  s.reason = j.value("error", "refused");
  return s;
}

Rankings::Rankings(Station& station) : station_(station) {}

Rankings::~Rankings() {
  // Nothing pending: the station is not touched (it may have gone first, at the process's end).
  if (pending_.empty()) return;
  auto& http = const_cast<engine::Http&>(station_.client());
  // The callbacks hold `this`, so requests still open are cancelled before the object goes.
  for (engine::RequestId id : pending_) http.cancel(id);
}

std::string Rankings::name() const {
  const auto a = account();
  return a ? a->value("name", "") : "";
}

bool Rankings::registered() const {
  return account().has_value();
}

size_t Rankings::queued() const {
  return queue()["plays"].size();
}

engine::RequestId Rankings::post(const json& body,
                                 std::function<void(const engine::HttpResponse&)> onDone) {
  auto& http = const_cast<engine::Http&>(station_.client());
  // The callback is built before http.post() returns the id, so both share a cell that is filled
  // in afterwards.
  auto id = std::make_shared<engine::RequestId>(0);
  *id = http.post(stationUrl(station_.config()), body.dump(), station_.config().timeoutMs,
                  [this, id, onDone = std::move(onDone)](const engine::HttpResponse& r) {
                    // Taken off the list first, so a cancel() of this id from inside onDone finds
                    // nothing to do.
                    std::erase(pending_, *id);
                    onDone(r);
                  });
  pending_.push_back(*id);
  return *id;
}

void Rankings::cancel(engine::RequestId id) {
  // An id already answered or cancelled is ignored.
  if (std::erase(pending_, id) == 0) return;
  const_cast<engine::Http&>(station_.client()).cancel(id);
}

void Rankings::ensureAccount(std::function<void(bool)> then) {
  // With an account stored, `then` runs at once, before this call returns; otherwise it waits for
  // the server's answer.
  if (account()) return then(true);
  post({{"method", "registerPlayer"}}, [then = std::move(then)](const engine::HttpResponse& r) {
    const json j = r.completed ? json::parse(r.body, nullptr, false) : json();
    if (!r.completed || r.status != 200 || !j.is_object() || !j["id"].is_string() ||
        !j["secret"].is_string()) {
      return then(false);
    }
    const bool kept = loadsave::saveTable(
        {{"id", j["id"]}, {"secret", j["secret"]}, {"name", j.value("name", "")}},
        kRankAccountTable);
    if (!kept) engine::log("File not saved: " + std::string(kRankAccountTable));
    // True only if the table was written, because callers read the account back from it and use it
    // without a check.
    then(kept);
  });
}

void Rankings::enqueue(const std::string& track, int difficulty, const std::string& replay64) {
  json q = queue();
  auto& plays = q["plays"];
  // New plays go to the end and the loop below drops the oldest first. The byte limit is 2u << 20,
  // or 2097152, and it never removes the last remaining play.
  plays.push_back({{"track", track}, {"difficulty", difficulty}, {"replay", replay64}});
  // Bounded in count and in bytes, so the queue always fits in one table.
  while (plays.size() > kRankQueueMax || (plays.size() > 1 && q.dump().size() > (2u << 20)))
    plays.erase(plays.begin());
  if (!loadsave::saveTable(q, kRankQueueTable))
    engine::log("File not saved: " + std::string(kRankQueueTable));
}

void Rankings::submit(const std::string& track, int difficulty, const std::string& replay,
                      std::function<void(const RankSubmit&)> onDone) {
  const std::string replay64 = encodeBase64(replay);
  ensureAccount([this, track, difficulty, replay64, onDone](bool ok) {
    if (!ok) {
      enqueue(track, difficulty, replay64);
      return onDone(RankSubmit{.queued = true});
    }
    const auto a = account();
    post({{"method", "submitPlay"},
          {"id", (*a)["id"]},
          {"secret", (*a)["secret"]},
          {"track", track},
          {"difficulty", difficulty},
          {"replay", replay64}},
         [this, track, difficulty, replay64, onDone](const engine::HttpResponse& r) {
           // No answer, or a server that is busy or down: keep the play for later.
           if (!r.completed || r.status == 429 || r.status >= 500) {
             // Any other refusal is final: the play is logged and reported but not queued.
             enqueue(track, difficulty, replay64);
             return onDone(RankSubmit{.queued = true});
           }
           RankSubmit s = parseRankSubmit(r.status, r.body);
           if (!s.verified) engine::log("Ranking refused: " + s.code + " " + s.reason);
           onDone(s);
         });
  });
}

void Rankings::flushQueue(std::function<void(int)> onDone) {
  // The counter is shared by the whole chain of requests. An empty onDone is allowed here.
  sendNext(std::make_shared<int>(0), std::move(onDone));
}

// Sends the first play and calls itself again from the answer, so requests go out one by one until
// the queue is empty or the server is unavailable. With three plays, one verified, one refused and
// a 503 for the third, onDone gets 1 and the third stays queued.
void Rankings::sendNext(std::shared_ptr<int> sent, std::function<void(int)> onDone) {
  json q = queue();
  if (q["plays"].empty()) {
    if (onDone) onDone(*sent);
    return;
  }
  ensureAccount([this, sent, onDone, q](bool ok) {
    if (!ok) {
      if (onDone) onDone(*sent);
      return;
    }
    const auto a = account();
    const json play = q["plays"][0];
    post({{"method", "submitPlay"},
          {"id", (*a)["id"]},
          {"secret", (*a)["secret"]},
          {"track", play["track"]},
          {"difficulty", play["difficulty"]},
          {"replay", play["replay"]}},
         [this, sent, onDone](const engine::HttpResponse& r) {
           if (!r.completed || r.status == 429 || r.status >= 500) {
             if (onDone) onDone(*sent);
             return;
           }
           // Answered: verified or refused, it leaves the queue either way.
           json now = queue();
           if (!now["plays"].empty()) now["plays"].erase(now["plays"].begin());
           loadsave::saveTable(now, kRankQueueTable);
           if (parseRankSubmit(r.status, r.body).verified) ++*sent;
           sendNext(sent, onDone);
         });
  });
}

engine::RequestId Rankings::board(const std::string& track, int difficulty, int count,
                                  std::function<void(std::optional<RankBoard>)> onDone) {
  json body{
      {"method", "getRanking"}, {"track", track}, {"difficulty", difficulty}, {"count", count}};
  // A board can be read without an account; when there is one, its id goes along but not its
  // secret.
  if (const auto a = account()) body["id"] = (*a)["id"];
  return post(body, [onDone = std::move(onDone)](const engine::HttpResponse& r) {
    if (!r.completed || r.status != 200) return onDone(std::nullopt);
    onDone(parseRankBoard(r.body));
  });
}

void Rankings::setName(const std::string& name,
                       std::function<void(bool, const std::string&)> onDone) {
  ensureAccount([this, name, onDone](bool ok) {
    if (!ok) return onDone(false, "OFFLINE");
    const auto a = account();
    post({{"method", "setName"}, {"id", (*a)["id"]}, {"secret", (*a)["secret"]}, {"name", name}},
         [onDone](const engine::HttpResponse& r) {
           const json j = r.completed ? json::parse(r.body, nullptr, false) : json();
           if (!r.completed) return onDone(false, "OFFLINE");
           if (r.status != 200 || !j.is_object() || !j["name"].is_string())
             return onDone(false, j.is_object() ? j.value("code", "REFUSED") : "REFUSED");
           // The saved name changes only after the server has accepted it, and takes the form the
           // server sent back. The account is read again because forget() may have removed it
           // meanwhile.
           auto acc = account();
           if (acc) {
             (*acc)["name"] = j["name"];
             loadsave::saveTable(*acc, kRankAccountTable);
           }
           onDone(true, "");
         });
  });
}

void Rankings::forget(std::function<void(bool)> onDone) {
  const auto a = account();
  // With no account there is nothing to ask the server, and this counts as success.
  if (!a) return onDone(true);
  post({{"method", "forgetPlayer"}, {"id", (*a)["id"]}, {"secret", (*a)["secret"]}},
       [onDone](const engine::HttpResponse& r) {
         const bool ok = r.completed && r.status == 200;
         // The local tables go only once the server has confirmed. After a failure the id and
         // secret are still there for another try.
         if (ok) {
           engine::files::removeFile(engine::files::pathFor(kRankAccountTable));
           engine::files::removeFile(engine::files::pathFor(kRankQueueTable));
         }
         onDone(ok);
       });
}

}  // namespace loom
