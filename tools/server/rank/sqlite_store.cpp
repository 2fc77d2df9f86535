// The store in one SQLite file: the default when no database is configured.
#include <sqlite3.h>

#include <map>
#include <stdexcept>

#include "migrations.h"
#include "rank_store.h"

namespace rank {
namespace {

// Owns one prepared statement and finalizes it once, hence no copying. Parameters are numbered
// from 1 and columns from 0, as in SQLite itself.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may be gone before the statement
    // runs.
    sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& bindBlob(int i, const std::string& v) {
    sqlite3_bind_blob(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& bind(int i, long long v) {
    sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  // True while there is a row; throws on errors.
  bool step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db_));
  }
  // Runs to completion; the SQLite result code (SQLITE_DONE or a constraint failure).
  int run() {
    // Returns the code instead of throwing as step does, so that addPlayer and addPlay can tell a
    // broken constraint from a real failure.
    int rc;
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
    }
    return rc;
  }
  void reset() {
    // Cached statements are used again, so each must be reset after use: one left on a row keeps
    // its read open. Clearing the bindings stops old values from reaching the next call.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  long long integer(int col) { return sqlite3_column_int64(stmt_, col); }
  std::string text(int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    // Copied because SQLite's pointer is good only until the next step or reset. The length comes
    // from SQLite, so zero bytes inside the text are kept, and NULL reads as "".
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col))) : "";
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// The rows just ahead of a place, nearest first, and the place itself with the rows after it.
const char* kAbove =
    "SELECT b.player_id, p.name, b.score, b.rate FROM bests b JOIN players p ON p.id = b.player_id "
    "WHERE b.track = ?1 AND b.difficulty = ?2 AND b.score >= ?3 AND (b.score > ?3 OR "
    "b.achieved_at < ?4 OR (b.achieved_at = ?4 AND b.player_id < ?5)) "
    "ORDER BY b.score, b.achieved_at DESC, b.player_id DESC LIMIT ?6";
// The board's order is score descending, then earlier achieved_at, then smaller player_id, which
// leaves no ties. kBoardColumns and the count in rankOf use the same order and must change with
// it, while kAbove turns every key round. The >= on player_id is what brings in the player's own
// row.
const char* kFromMine =
    "SELECT b.player_id, p.name, b.score, b.rate FROM bests b JOIN players p ON p.id = b.player_id "
    "WHERE b.track = ?1 AND b.difficulty = ?2 AND b.score <= ?3 AND (b.score < ?3 OR "
    "b.achieved_at > ?4 OR (b.achieved_at = ?4 AND b.player_id >= ?5)) "
    "ORDER BY b.score DESC, b.achieved_at, b.player_id LIMIT ?6";

const char* kBoardColumns =
    "SELECT b.player_id, p.name, b.score, b.rate FROM bests b JOIN players p ON p.id = b.player_id "
    "WHERE b.track = ?1 AND b.difficulty = ?2 "
    "ORDER BY b.score DESC, b.achieved_at, b.player_id LIMIT ?3 OFFSET ?4";

// One connection with a cache of prepared statements. Methods reset a statement before returning
// but not when they throw, so a store is not meant for reuse after an exception; RankService
// discards its lease then.
class SqliteStore final : public Store {
 public:
  explicit SqliteStore(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK) {
      // SQLite usually gives a handle even when opening fails, and the message must be copied from
      // it before it is closed. It is null only when memory ran out.
      const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw std::runtime_error("cannot open " + path + ": " + why);
    }
    // Several server processes may share the file: wait for each other's writes.
    sqlite3_busy_timeout(db_, 5000);
    // In WAL mode reads can go on while another connection writes.
    exec("PRAGMA journal_mode = WAL");
    exec("PRAGMA foreign_keys = ON");
    migrate();
  }
  ~SqliteStore() override {
    // Statements must be finalized first: sqlite3_close refuses to close a connection that still
    // has some, and the map would otherwise be destroyed only after this body.
    statements_.clear();
    sqlite3_close(db_);
  }

  bool addPlayer(const PlayerRow& p) override {
    auto& s =
        prepared("INSERT INTO players (id, secret_hash, name, created_at) VALUES (?1, ?2, ?3, ?4)");
    s.bind(1, p.id).bind(2, p.secretHash).bind(3, p.name).bind(4, p.createdAt);
    const int rc = s.run();
    s.reset();
    // Taken to mean that the id exists already, which registerPlayer answers with a new one.
    if (rc == SQLITE_CONSTRAINT) return false;
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db_));
    return true;
  }

  std::optional<PlayerRow> player(const std::string& id) override {
    auto& s = prepared("SELECT id, secret_hash, name, created_at FROM players WHERE id = ?1");
    s.bind(1, id);
    std::optional<PlayerRow> out;
    if (s.step()) out = PlayerRow{s.text(0), s.text(1), s.text(2), s.integer(3)};
    s.reset();
    return out;
  }

  bool setName(const std::string& id, const std::string& name) override {
    auto& s = prepared("UPDATE players SET name = ?2 WHERE id = ?1");
    s.bind(1, id).bind(2, name);
    checkDone(s.run());
    s.reset();
    // SQLite counts the rows matched, even when the name stays the same, so zero means that there
    // is no such player.
    return sqlite3_changes(db_) > 0;
  }

  // Only attempts and players are deleted by name here. That a player's plays and bests go too, as
  // Store promises, rests on the schema, so a table added with player data needs a rule there or a
  // DELETE here.
  bool forgetPlayer(const std::string& id) override {
    Transaction t(*this);
    auto& a = prepared("DELETE FROM attempts WHERE player_id = ?1");
    a.bind(1, id);
    checkDone(a.run());
    a.reset();
    auto& s = prepared("DELETE FROM players WHERE id = ?1");
    s.bind(1, id);
    checkDone(s.run());
    s.reset();
    // Counts the rows of the last DELETE, the one on players, without those removed by foreign key
    // actions. It has to be read before another statement changes data.
    const bool gone = sqlite3_changes(db_) > 0;
    t.commit();
    return gone;
  }

  AddPlayResult addPlay(const PlayRow& p) override {
    Transaction t(*this);
    // Checked under the write lock, so the player cannot vanish before the insert. It also lets a
    // constraint failure below be read as a repeated replay and not as a missing player. The early
    // returns roll the transaction back.
    if (!player(p.playerId)) return {AddPlay::UnknownPlayer, false};
    auto& ins = prepared(
        "INSERT INTO plays (player_id, track, difficulty, score, rate, max_combo, replay_hash, "
        "replay, played_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    ins.bind(1, p.playerId).bind(2, p.track).bind(3, static_cast<long long>(p.difficulty));
    ins.bind(4, p.score).bind(5, static_cast<long long>(p.rate));
    ins.bind(6, static_cast<long long>(p.maxCombo)).bind(7, p.replayHash).bindBlob(8, p.replay);
    ins.bind(9, p.playedAt);
    const int rc = ins.run();
    ins.reset();
    if (rc == SQLITE_CONSTRAINT) return {AddPlay::Duplicate, false};
    checkDone(rc);
    // Read before the insert into bests, which would replace it with that table's row.
    const long long playId = sqlite3_last_insert_rowid(db_);
    // Keeps one row per player and chart, replaced only by a higher score. With a best of 900,
    // another 900 changes nothing and keeps the earlier achieved_at, and so the place won by it,
    // while 950 replaces the row. A first play is simply inserted and counts as a new best.
    auto& best = prepared(
        "INSERT INTO bests (player_id, track, difficulty, score, rate, play_id, achieved_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT (player_id, track, difficulty) DO UPDATE "
        "SET score = excluded.score, rate = excluded.rate, play_id = excluded.play_id, "
        "achieved_at = excluded.achieved_at WHERE excluded.score > bests.score");
    best.bind(1, p.playerId).bind(2, p.track).bind(3, static_cast<long long>(p.difficulty));
    best.bind(4, p.score).bind(5, static_cast<long long>(p.rate)).bind(6, playId);
    best.bind(7, p.playedAt);
    checkDone(best.run());
    best.reset();
    const bool newBest = sqlite3_changes(db_) > 0;
    t.commit();
    return {AddPlay::Stored, newBest};
  }

  Attempts countAndRecordAttempt(const std::string& playerId, const std::string& address,
                                 long long nowMs, long long sinceMs) override {
    // The write lock makes counting and recording one step, so two requests at once cannot both
    // see the same count.
    Transaction t(*this);
    // Removes old attempts of everyone, not just this player's, so all callers need the same
    // window. An attempt exactly at sinceMs is kept and counted.
    auto& prune = prepared("DELETE FROM attempts WHERE at_ms < ?1");
    prune.bind(1, sinceMs);
    checkDone(prune.run());
    prune.reset();
    Attempts out;
    auto& byPlayer = prepared("SELECT count(*) FROM attempts WHERE player_id = ?1 AND at_ms >= ?2");
    byPlayer.bind(1, playerId).bind(2, sinceMs);
    if (byPlayer.step()) out.byPlayer = byPlayer.integer(0);
    byPlayer.reset();
    auto& byAddress = prepared("SELECT count(*) FROM attempts WHERE address = ?1 AND at_ms >= ?2");
    byAddress.bind(1, address).bind(2, sinceMs);
    if (byAddress.step()) out.byAddress = byAddress.integer(0);
    byAddress.reset();
    auto& rec = prepared("INSERT INTO attempts (player_id, address, at_ms) VALUES (?1, ?2, ?3)");
    rec.bind(1, playerId).bind(2, address).bind(3, nowMs);
    checkDone(rec.run());
    rec.reset();
    t.commit();
    return out;
  }

  std::vector<RankRow> top(const std::string& track, int difficulty, int count) override {
    auto& s = prepared(kBoardColumns);
    s.bind(1, track).bind(2, static_cast<long long>(difficulty));
    // The offset is always 0, which is why the row's position in out can serve as its rank.
    s.bind(3, static_cast<long long>(count)).bind(4, 0LL);
    std::vector<RankRow> out;
    while (s.step())
      out.push_back({static_cast<long long>(out.size()) + 1, s.text(0), s.text(1), s.integer(2),
                     static_cast<int>(s.integer(3))});
    s.reset();
    return out;
  }

  // The rank is the number of rows ahead plus one. With 900, then 800 at time 5 and 800 at time 7,
  // the last has two rows ahead and gets rank 3.
  std::optional<RankRow> rankOf(const std::string& track, int difficulty,
                                const std::string& playerId) override {
    auto& mine = prepared(
        "SELECT b.score, b.rate, b.achieved_at, p.name FROM bests b JOIN players p ON "
        "p.id = b.player_id WHERE b.player_id = ?1 AND b.track = ?2 AND b.difficulty = ?3");
    mine.bind(1, playerId).bind(2, track).bind(3, static_cast<long long>(difficulty));
    if (!mine.step()) {
      mine.reset();
      return std::nullopt;
    }
    // Copied out before the reset, after which the columns can no longer be read.
    RankRow row{0, playerId, mine.text(3), mine.integer(0), static_cast<int>(mine.integer(1))};
    const long long at = mine.integer(2);
    mine.reset();
    auto& ahead = prepared(
        "SELECT count(*) FROM bests WHERE track = ?1 AND difficulty = ?2 AND (score > ?3 OR "
        "(score = ?3 AND (achieved_at < ?4 OR (achieved_at = ?4 AND player_id < ?5))))");
    ahead.bind(1, track).bind(2, static_cast<long long>(difficulty)).bind(3, row.score);
    ahead.bind(4, at).bind(5, playerId);
    if (ahead.step()) row.rank = ahead.integer(0) + 1;
    ahead.reset();
    return row;
  }

  std::vector<RankRow> around(const std::string& track, int difficulty, const std::string& playerId,
                              int count) override {
    const auto mine = rankOf(track, difficulty, playerId);
    if (!mine) return {};
    // RankRow carries no time, so achieved_at is read again here; both queries need it to split
    // rows of equal score.
    auto& at = prepared(
        "SELECT achieved_at FROM bests WHERE player_id = ?1 AND track = ?2 AND difficulty = ?3");
    at.bind(1, playerId).bind(2, track).bind(3, static_cast<long long>(difficulty));
    const long long achieved = at.step() ? at.integer(0) : 0;
    at.reset();
    // Both queries number their parameters alike, so one function serves them. The ranks stay 0
    // until joinAround gets the player's own rank.
    auto run = [&](Statement& s, int limit) {
      s.bind(1, track).bind(2, static_cast<long long>(difficulty)).bind(3, mine->score);
      s.bind(4, achieved).bind(5, playerId).bind(6, static_cast<long long>(limit));
      std::vector<RankRow> rows;
      while (s.step())
        rows.push_back({0, s.text(0), s.text(1), s.integer(2), static_cast<int>(s.integer(3))});
      s.reset();
      return rows;
    };
    auto above = run(prepared(kAbove), count);
    // One more than count, because the player's own row comes first: with 3 there are up to 3 rows
    // above, the own row and 3 below, so 7 at most.
    auto below = run(prepared(kFromMine), count + 1);
    return joinAround(std::move(above), std::move(below), mine->rank);
  }

  int schemaVersion() override {
    Statement s(db_, "SELECT coalesce(max(version), 0) FROM schema_migrations");
    return s.step() ? static_cast<int>(s.integer(0)) : 0;
  }

 private:
  // BEGIN IMMEDIATE takes the write lock at once, so two processes never deadlock upgrading.
  struct Transaction {
    // If BEGIN fails the constructor throws and the destructor never runs, so nothing is rolled
    // back that was not begun.
    explicit Transaction(SqliteStore& s) : store(s) { store.exec("BEGIN IMMEDIATE"); }
    ~Transaction() {
      // Calls SQLite directly and ignores the result, because exec could throw out of a
      // destructor.
      if (!done) sqlite3_exec(store.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
      store.exec("COMMIT");
      // Set only once COMMIT has succeeded, so a failed commit is still rolled back.
      done = true;
    }
    SqliteStore& store;
    bool done = false;
  };

  void exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      const std::string why = err ? err : "unknown error";
      sqlite3_free(err);
      throw std::runtime_error("sqlite: " + why);
    }
  }
  void checkDone(int rc) {
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db_));
  }
  // The key is the pointer, not the text, so callers must pass literals or constants that live as
  // long as the store; a reused buffer would find the wrong statement. Passing the same pointer
  // gives the same Statement, so finish with it before asking again.
  Statement& prepared(const char* sql) {
    auto it = statements_.find(sql);
    if (it == statements_.end())
      it = statements_.emplace(sql, std::make_unique<Statement>(db_, sql)).first;
    return *it->second;
  }

  void migrate() {
    // All migrations share one transaction: when two processes start together, the second waits,
    // then reads the version the first one left. A failure undoes the whole upgrade, tables
    // included.
    Transaction t(*this);
    exec(
        "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at "
        "INTEGER NOT NULL)");
    int current = 0;
    {
      // Lives in its own block so that the read is finished before the migrations change the
      // schema.
      Statement s(db_, "SELECT coalesce(max(version), 0) FROM schema_migrations");
      if (s.step()) current = static_cast<int>(s.integer(0));
    }
    for (const Migration& m : migrationsFor("sqlite")) {
      // With version 2 recorded, 1 and 2 are skipped and 3 runs. A new migration therefore needs a
      // number above those already applied, or existing databases will pass it over.
      if (m.version <= current) continue;
      exec(std::string(m.sql).c_str());
      Statement s(
          db_,
          "INSERT INTO schema_migrations (version, applied_at) VALUES (?1, strftime('%s','now'))");
      s.bind(1, static_cast<long long>(m.version));
      checkDone(s.run());
    }
    t.commit();
  }

  sqlite3* db_ = nullptr;
  std::map<const char*, std::unique_ptr<Statement>> statements_;
};

}  // namespace

std::unique_ptr<Store> openSqliteStore(const std::string& path) {
  return std::make_unique<SqliteStore>(path);
}

}  // namespace rank
