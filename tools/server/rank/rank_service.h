// The rankings' methods of the game server: players, verified plays and the boards. A score is
// never taken from the client: the verifier re-runs the submitted replay against the chart the
// server serves and the outcome it computes is what is stored.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "store_pool.h"

namespace rank {

struct Verified {
  long long score = 0;
  int rate = 0;
  int maxCombo = 0;
  std::string replayHash;  // of the replay's bytes, to refuse a second submission
};

struct Refusal {
  std::string code;    // a word the game maps to a popup, e.g. "REPLAY_CHART"
  std::string reason;  // for the player and the log
};

// Re-runs `replay` for the track and difficulty.
using Verifier = std::function<std::variant<Verified, Refusal>(
    const std::string& track, int difficulty, const std::string& replay)>;

struct RankLimits {
  size_t maxReplayBytes = 256 * 1024;  // a full combo of the densest chart is far below this
  long long windowMs = 60'000;
  long long perPlayer = 10;   // submissions a player may make in one window
  long long perAddress = 60;  // and one address (a crowd behind one NAT shares it)
  int topCount = 50;
  int around = 3;  // rows either side of the player's own
};

struct Answer {
  int status = 200;
  nlohmann::json body;
};

class RankService {
 public:
  // `verify` may run on several threads at once; each request leases its own store.
  RankService(StorePool& stores, Verifier verify, RankLimits limits,
              std::function<long long()> nowMs);

  // The answer to a rankings method, or nothing when `request`'s method is not one of them.
  std::optional<Answer> handle(const nlohmann::json& request, const std::string& address);

 private:
  Answer registerPlayer(Store& store);
  Answer setName(Store& store, const nlohmann::json& r);
  Answer submitPlay(Store& store, const nlohmann::json& r, const std::string& address);
  Answer getRanking(Store& store, const nlohmann::json& r);
  Answer forgetPlayer(Store& store, const nlohmann::json& r);
  // The player when the request's id and secret match a stored one; else the error answer.
  std::variant<PlayerRow, Answer> authenticate(Store& store, const nlohmann::json& r);

  StorePool& stores_;
  Verifier verify_;
  RankLimits limits_;
  std::function<long long()> now_;
};

// {"error": reason, "code": code} with the HTTP status.
Answer rankError(int status, const std::string& code, const std::string& reason);

}  // namespace rank
