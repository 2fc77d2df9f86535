// The store on PostgreSQL, for deployments: any number of servers may share one database.
#include <pqxx/pqxx>

#include <stdexcept>

#include "migrations.h"
#include "rank_store.h"

namespace rank {
namespace {

// Taken while migrating, so two servers starting together do not both run a step.
constexpr long long kMigrationLock = 0x74656e7672;

// Holds one connection, and each public method runs one transaction on it. A pqxx transaction
// destroyed without commit is rolled back, so an early return or an exception leaves no partial
// write. The connection allows one open transaction at a time and nothing here locks, so an
// instance must not be used by two threads at once.
class PostgresStore final : public Store {
 public:
  explicit PostgresStore(const std::string& conninfo) : conn_(conninfo) {
    // Must run before prepare, because PostgreSQL resolves table and column names when a statement
    // is prepared, and a new database has no tables yet.
    migrate();
    prepare();
  }

  bool addPlayer(const PlayerRow& p) override {
    pqxx::work w(conn_);
    // An id that is already taken inserts nothing and raises no error; the zero row count turns
    // into false.
    const auto r = w.exec_prepared("add_player", p.id, p.secretHash, p.name, p.createdAt);
    w.commit();
    return r.affected_rows() > 0;
  }

  std::optional<PlayerRow> player(const std::string& id) override {
    pqxx::read_transaction w(conn_);
    const auto r = w.exec_prepared("player", id);
    if (r.empty()) return std::nullopt;
    return PlayerRow{r[0][0].as<std::string>(), r[0][1].as<std::string>(),
                     r[0][2].as<std::string>(), r[0][3].as<long long>()};
  }

  bool setName(const std::string& id, const std::string& name) override {
    pqxx::work w(conn_);
    const auto r = w.exec_prepared("set_name", id, name);
    w.commit();
    return r.affected_rows() > 0;
  }

  bool forgetPlayer(const std::string& id) override {
    pqxx::work w(conn_);
    // Both deletes share a transaction, so a failure in the second also brings the attempts back.
    w.exec_prepared("forget_attempts", id);
    const auto r = w.exec_prepared("forget_player", id);
    w.commit();
    return r.affected_rows() > 0;
  }

  AddPlayResult addPlay(const PlayRow& p) override {
    pqxx::work w(conn_);
    if (w.exec_prepared("player", p.playerId).empty()) return {AddPlay::UnknownPlayer, false};
    // Wrapped as binary so that zero bytes in the replay reach the database intact.
    const pqxx::binarystring replay(p.replay.data(), p.replay.size());
    const auto ins = w.exec_prepared("add_play", p.playerId, p.track, p.difficulty, p.score, p.rate,
                                     p.maxCombo, p.replayHash, replay, p.playedAt);
    // The insert returns the new id, or no row when the replay hash is already stored. The
    // conflict is on the hash alone, so the same replay sent by another player is a duplicate too.
    if (ins.empty()) return {AddPlay::Duplicate, false};
    // Affects one row for a first play on this board or a higher score, and none otherwise. An
    // equal score keeps the older play and its time, so resending a tie cannot change the player's
    // place.
    const auto best = w.exec_prepared("keep_best", p.playerId, p.track, p.difficulty, p.score,
                                      p.rate, ins[0][0].as<long long>(), p.playedAt);
    w.commit();
    return {AddPlay::Stored, best.affected_rows() > 0};
  }

  Attempts countAndRecordAttempt(const std::string& playerId, const std::string& address,
                                 long long nowMs, long long sinceMs) override {
    pqxx::work w(conn_);
    // Prunes for all players and addresses, not just this one. A caller with a later sinceMs
    // therefore deletes rows that a longer window would still need.
    w.exec_prepared("prune_attempts", sinceMs);
    // Counted before the new row goes in, so the result leaves out the current attempt: with 10 in
    // the window it returns 10 and the table then holds 11. The attempt is recorded whatever the
    // caller decides from the counts.
    const auto r = w.exec_prepared("count_attempts", playerId, address, sinceMs);
    w.exec_prepared("add_attempt", playerId, address, nowMs);
    w.commit();
    return {r[0][0].as<long long>(), r[0][1].as<long long>()};
  }

  std::vector<RankRow> top(const std::string& track, int difficulty, int count) override {
    pqxx::read_transaction w(conn_);
    std::vector<RankRow> out;
    // The rank is the number of rows already collected plus one. Tied scores still get different
    // ranks, since the query orders them by time and then by player id.
    for (const auto& row : w.exec_prepared("board", track, difficulty, count))
      out.push_back({static_cast<long long>(out.size()) + 1, row[0].as<std::string>(),
                     row[1].as<std::string>(), row[2].as<long long>(), row[3].as<int>()});
    return out;
  }

  std::optional<RankRow> rankOf(const std::string& track, int difficulty,
                                const std::string& playerId) override {
    pqxx::read_transaction w(conn_);
    const auto mine = w.exec_prepared("my_best", playerId, track, difficulty);
    if (mine.empty()) return std::nullopt;
    RankRow row{0, playerId, mine[0][3].as<std::string>(), mine[0][0].as<long long>(),
                mine[0][1].as<int>()};
    // Counts the rows that sort before this one: higher scores, then equal scores reached earlier,
    // then equal times with a smaller id. Three higher scores and one earlier tie give rank 5.
    // This order must match the one in "board", or the rank would disagree with the list.
    const auto ahead = w.exec_prepared("ahead", track, difficulty, row.score,
                                       mine[0][2].as<long long>(), playerId);
    row.rank = ahead[0][0].as<long long>() + 1;
    return row;
  }

  std::vector<RankRow> around(const std::string& track, int difficulty, const std::string& playerId,
                              int count) override {
    // Takes up to count rows on each side of the player. With rank 5 and count 2, "above" yields 4
    // and 3, "from_mine" yields 5, 6 and 7, and joinAround puts them in order. Near either end of
    // the board the result is shorter.
    pqxx::read_transaction w(conn_);
    const auto mine = w.exec_prepared("my_best", playerId, track, difficulty);
    if (mine.empty()) return {};
    const auto score = mine[0][0].as<long long>();
    const auto at = mine[0][2].as<long long>();
    const long long rank =
        w.exec_prepared("ahead", track, difficulty, score, at, playerId)[0][0].as<long long>() + 1;
    auto rows = [](const pqxx::result& r) {
      // The rank stays 0 here; joinAround fills it in.
      std::vector<RankRow> out;
      for (const auto& row : r)
        out.push_back({0, row[0].as<std::string>(), row[1].as<std::string>(),
                       row[2].as<long long>(), row[3].as<int>()});
      return out;
    };
    return joinAround(
        rows(w.exec_prepared("above", track, difficulty, score, at, playerId, count)),
        rows(w.exec_prepared("from_mine", track, difficulty, score, at, playerId, count + 1)),
        rank);
  }

  int schemaVersion() override {
    pqxx::read_transaction w(conn_);
    // max is null on an empty table, so coalesce turns "no step applied" into 0.
    return w.exec1("SELECT coalesce(max(version), 0) FROM schema_migrations")[0].as<int>();
  }

 private:
  void migrate() {
    // PostgreSQL can roll back schema changes, so all pending steps and their version rows take
    // effect together or not at all.
    pqxx::work w(conn_);
    // Waits for another holder and is released when the transaction ends. It comes before the
    // version is read, so a server that waited sees the steps the first one committed and skips
    // them.
    w.exec("SELECT pg_advisory_xact_lock(" + std::to_string(kMigrationLock) + ")");
    w.exec(
        "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, "
        "applied_at TIMESTAMPTZ NOT NULL DEFAULT now())");
    const int current =
        w.exec1("SELECT coalesce(max(version), 0) FROM schema_migrations")[0].as<int>();
    for (const Migration& m : migrationsFor("postgres")) {
      // With current at 2 and steps 1 to 3, only step 3 runs. This relies on ascending order and
      // on new steps getting higher numbers: one added below current would be skipped.
      if (m.version <= current) continue;
      w.exec(std::string(m.sql));
      w.exec("INSERT INTO schema_migrations (version) VALUES (" + std::to_string(m.version) + ")");
    }
    w.commit();
  }

  // The names belong to this connection and must match those passed to exec_prepared, whose
  // arguments fill $1, $2 and so on by position.
  void prepare() {
    conn_.prepare("add_player",
                  "INSERT INTO players (id, secret_hash, name, created_at) VALUES ($1, $2, $3, $4) "
                  "ON CONFLICT (id) DO NOTHING");
    conn_.prepare("player", "SELECT id, secret_hash, name, created_at FROM players WHERE id = $1");
    conn_.prepare("set_name", "UPDATE players SET name = $2 WHERE id = $1");
    conn_.prepare("forget_attempts", "DELETE FROM attempts WHERE player_id = $1");
    conn_.prepare("forget_player", "DELETE FROM players WHERE id = $1");
    conn_.prepare("add_play",
                  "INSERT INTO plays (player_id, track, difficulty, score, rate, max_combo, "
                  "replay_hash, replay, played_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) "
                  "ON CONFLICT (replay_hash) DO NOTHING RETURNING id");
    conn_.prepare("keep_best",
                  "INSERT INTO bests AS b (player_id, track, difficulty, score, rate, play_id, "
                  "achieved_at) VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT (player_id, track, "
                  "difficulty) DO UPDATE SET score = excluded.score, rate = excluded.rate, "
                  "play_id = excluded.play_id, achieved_at = excluded.achieved_at "
                  "WHERE excluded.score > b.score");
    conn_.prepare("prune_attempts", "DELETE FROM attempts WHERE at_ms < $1");
    conn_.prepare("count_attempts",
                  "SELECT (SELECT count(*) FROM attempts WHERE player_id = $1 AND at_ms >= $3), "
                  "(SELECT count(*) FROM attempts WHERE address = $2 AND at_ms >= $3)");
    conn_.prepare("add_attempt",
                  "INSERT INTO attempts (player_id, address, at_ms) VALUES ($1, $2, $3)");
    conn_.prepare("my_best",
                  "SELECT b.score, b.rate, b.achieved_at, p.name FROM bests b JOIN players p ON "
                  "p.id = b.player_id WHERE b.player_id = $1 AND b.track = $2 AND "
                  "b.difficulty = $3");
    // Two index range scans rather than one OR, so PostgreSQL walks bests_board for both.
    conn_.prepare(
        "ahead",
        "SELECT (SELECT count(*) FROM bests WHERE track = $1 AND difficulty = $2 AND "
        "score > $3) + (SELECT count(*) FROM bests WHERE track = $1 AND difficulty = $2 "
        "AND score = $3 AND (achieved_at < $4 OR (achieved_at = $4 AND player_id < $5)))");
    conn_.prepare("board",
                  "SELECT b.player_id, p.name, b.score, b.rate FROM bests b JOIN players p ON "
                  "p.id = b.player_id WHERE b.track = $1 AND b.difficulty = $2 ORDER BY b.score "
                  "DESC, b.achieved_at, b.player_id LIMIT $3");
    // Sorted in reverse board order so that LIMIT keeps the rows nearest the player rather than
    // the top of the board. The score >= $3 test is already implied by the OR, but gives the
    // planner a plain range to scan.
    conn_.prepare("above",
                  "SELECT b.player_id, p.name, b.score, b.rate FROM bests b JOIN players p ON "
                  "p.id = b.player_id WHERE b.track = $1 AND b.difficulty = $2 AND b.score >= $3 "
                  "AND (b.score > $3 OR b.achieved_at < $4 OR (b.achieved_at = $4 AND "
                  "b.player_id < $5)) ORDER BY b.score, b.achieved_at DESC, b.player_id DESC "
                  "LIMIT $6");
    // The exact complement of "above": player_id >= $5 takes in the player's own row, so no row
    // falls in both halves or in neither. That row is why the caller asks for count + 1.
    conn_.prepare("from_mine",
                  "SELECT b.player_id, p.name, b.score, b.rate FROM bests b JOIN players p ON "
                  "p.id = b.player_id WHERE b.track = $1 AND b.difficulty = $2 AND b.score <= $3 "
                  "AND (b.score < $3 OR b.achieved_at > $4 OR (b.achieved_at = $4 AND "
                  "b.player_id >= $5)) ORDER BY b.score DESC, b.achieved_at, b.player_id "
                  "LIMIT $6");
  }

  pqxx::connection conn_;
};

}  // namespace

// A failure to connect, migrate or prepare comes out as one runtime_error, so a caller needs no
// pqxx types to report it.
std::unique_ptr<Store> openPostgresStore(const std::string& conninfo) {
  try {
    return std::make_unique<PostgresStore>(conninfo);
  } catch (const std::exception& e) {
    // libpq's message may quote the connection string; say only what failed.
    throw std::runtime_error(
        std::string("cannot open the PostgreSQL store: ") +
        (dynamic_cast<const pqxx::broken_connection*>(&e) ? "no connection" : e.what()));
  }
}

}  // namespace rank
