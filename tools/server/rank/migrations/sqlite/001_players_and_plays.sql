CREATE TABLE players (
  id TEXT PRIMARY KEY,
  secret_hash TEXT NOT NULL,
  name TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE plays (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  player_id TEXT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
  track TEXT NOT NULL,
  difficulty INTEGER NOT NULL,
  score INTEGER NOT NULL,
  rate INTEGER NOT NULL,
  max_combo INTEGER NOT NULL,
  replay_hash TEXT NOT NULL UNIQUE,
  replay BLOB NOT NULL,
  played_at INTEGER NOT NULL
);
CREATE INDEX plays_player ON plays(player_id);
CREATE TABLE bests (
  player_id TEXT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
  track TEXT NOT NULL,
  difficulty INTEGER NOT NULL,
  score INTEGER NOT NULL,
  rate INTEGER NOT NULL,
  play_id INTEGER NOT NULL,
  achieved_at INTEGER NOT NULL,
  PRIMARY KEY (player_id, track, difficulty)
);
CREATE INDEX bests_board ON bests(track, difficulty, score DESC, achieved_at, player_id);
CREATE TABLE attempts (
  player_id TEXT NOT NULL,
  address TEXT NOT NULL,
  at_ms INTEGER NOT NULL
);
CREATE INDEX attempts_player ON attempts(player_id, at_ms);
CREATE INDEX attempts_address ON attempts(address, at_ms);
CREATE INDEX attempts_age ON attempts(at_ms);
