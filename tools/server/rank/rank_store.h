// Where verified plays and players live. The server keeps nothing of its own between requests,
// so two servers on one database answer alike; SQLite serves one machine, PostgreSQL a deployment.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rank {

struct PlayerRow {
  std::string id;
  std::string secretHash;  // hex SHA-256 of the secret; the secret itself is never stored
  std::string name;
  long long createdAt = 0;
};

struct PlayRow {
  std::string playerId;
  std::string track;
  int difficulty = 1;
  long long score = 0;
  int rate = 0;
  int maxCombo = 0;
  std::string replayHash;
  std::string replay;
  long long playedAt = 0;
};

struct RankRow {
  long long rank = 0;
  std::string playerId;
  std::string name;
  long long score = 0;
  int rate = 0;
};

enum class AddPlay { Stored, Duplicate, UnknownPlayer };

struct AddPlayResult {
  AddPlay status = AddPlay::Stored;
  bool newBest = false;
};

class Store {
 public:
  virtual ~Store() = default;
  // False when a player with that id exists already.
  virtual bool addPlayer(const PlayerRow& player) = 0;
  virtual std::optional<PlayerRow> player(const std::string& id) = 0;
  virtual bool setName(const std::string& id, const std::string& name) = 0;
  // Removes the player with every play and best; false when there was none.
  virtual bool forgetPlayer(const std::string& id) = 0;
  // Stores a play unless its replay was stored before, and keeps the player's best per chart.
  virtual AddPlayResult addPlay(const PlayRow& play) = 0;
  // Counts attempts since `sinceMs` by player and by address, then records this one; old
  // attempts are pruned on the way.
  struct Attempts {
    long long byPlayer = 0;
    long long byAddress = 0;
  };
  virtual Attempts countAndRecordAttempt(const std::string& playerId, const std::string& address,
                                         long long nowMs, long long sinceMs) = 0;
  virtual std::vector<RankRow> top(const std::string& track, int difficulty, int count) = 0;
  virtual std::optional<RankRow> rankOf(const std::string& track, int difficulty,
                                        const std::string& playerId) = 0;
  // The player's own row with up to `count` rows either side, found from the player's place
  // rather than by counting rows off the top, so a deep place costs what a high one does.
  virtual std::vector<RankRow> around(const std::string& track, int difficulty,
                                      const std::string& playerId, int count) = 0;
  virtual int schemaVersion() = 0;
};

// `above` nearest first, `fromMine` starting with the player's own row at `rank`: one run of
// ranked rows.
std::vector<RankRow> joinAround(std::vector<RankRow> above, std::vector<RankRow> fromMine,
                                long long rank);

// Both open the database and bring its schema up to the newest migration; they throw
// std::runtime_error with a reason when the database cannot be opened or migrated.
std::unique_ptr<Store> openSqliteStore(const std::string& path);
std::unique_ptr<Store> openPostgresStore(const std::string& conninfo);

// "sqlite:PATH", "postgresql://…" or "postgres://…" (a libpq URI), or a bare path (SQLite).
std::unique_ptr<Store> openStore(const std::string& location);

}  // namespace rank
