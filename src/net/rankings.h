// `rankings`: the game's side of the online boards. The server re-runs every replay it is sent
// and ranks only what it computed, so the game sends replays, never scores. A player's id and
// secret are made by the server on first need and kept in an enciphered table; the secret goes
// nowhere but into the body of this player's own requests. Plays made while the server cannot
// be reached wait in a queue (with their replays) until it answers again.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/station.h"

namespace loom {

inline constexpr const char* kRankAccountTable = "rankAccount";
inline constexpr const char* kRankQueueTable = "rankQueue";
inline constexpr size_t kRankQueueMax = 32;  // the oldest queued play goes first past this

struct RankEntry {
  long long rank = 0;
  std::string name;
  long long score = 0;
  int rate = 0;
  bool me = false;
};

struct RankBoard {
  std::vector<RankEntry> top;
  std::optional<long long> myRank;
  std::vector<RankEntry> around;  // the player's own row and a few either side
};

// What became of a submitted play. `verified`: the server re-ran it and stored its outcome.
// `queued`: the server did not answer; the play waits in the queue. Otherwise `code` and
// `reason` say why the server refused it (it is then dropped: sending it again cannot help).
struct RankSubmit {
  bool verified = false;
  bool queued = false;
  std::optional<long long> rank;
  bool newBest = false;
  std::string code;
  std::string reason;
};

// The parts of a server answer, separated from the transport so they are tested on their own.
std::optional<RankBoard> parseRankBoard(const std::string& body);
RankSubmit parseRankSubmit(long status, const std::string& body);
std::string encodeBase64(const std::string& bytes);

class Rankings {
 public:
  explicit Rankings(Station& station);
  ~Rankings();
  Rankings(const Rankings&) = delete;
  Rankings& operator=(const Rankings&) = delete;

  // The stored display name, or "" before the first registration.
  std::string name() const;
  bool registered() const;

  // Sends the play's replay (registering first when needed); queues it when the server does
  // not answer. `onDone` runs once from inside the HTTP poll.
  void submit(const std::string& track, int difficulty, const std::string& replay,
              std::function<void(const RankSubmit&)> onDone);
  // Sends what waits in the queue, in order, stopping at the first play the server does not
  // answer for.
  void flushQueue(std::function<void(int sent)> onDone = {});
  size_t queued() const;

  // The board with the player's own place when registered; nothing when offline or refused
  // (the caller then shows nothing, with no error). The id is for `cancel`.
  engine::RequestId board(const std::string& track, int difficulty, int count,
                          std::function<void(std::optional<RankBoard>)> onDone);
  // Drops a request `board` started; its callback is not called.
  void cancel(engine::RequestId id);
  // Forgets every pending request without cancelling it: for when the HTTP client they were
  // made on has already gone with its engine.
  void abandon() { pending_.clear(); }

  // Sets the display name (registering first when needed); `onDone(ok, code)`.
  void setName(const std::string& name, std::function<void(bool, const std::string&)> onDone);

  // Asks the server to delete the player and every play, then forgets the account here.
  void forget(std::function<void(bool)> onDone);

 private:
  void ensureAccount(std::function<void(bool)> then);
  engine::RequestId post(const nlohmann::json& body,
                         std::function<void(const engine::HttpResponse&)> onDone);
  void enqueue(const std::string& track, int difficulty, const std::string& replayBase64);
  void sendNext(std::shared_ptr<int> sent, std::function<void(int)> onDone);

  Station& station_;
  std::vector<engine::RequestId> pending_;
};

}  // namespace loom
