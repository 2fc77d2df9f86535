CREATE TABLE players (
  id TEXT PRIMARY KEY,
  secret_hash TEXT NOT NULL,
  name TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE TABLE plays (
  id BIGSERIAL PRIMARY KEY,
  player_id TEXT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
  track TEXT NOT NULL,
  difficulty BIGINT NOT NULL,
  score BIGINT NOT NULL,
  rate BIGINT NOT NULL,
  max_combo BIGINT NOT NULL,
  replay_hash TEXT NOT NULL UNIQUE,
  replay BYTEA NOT NULL,
  played_at BIGINT NOT NULL
);
CREATE INDEX plays_player ON plays(player_id);
CREATE TABLE bests (
  player_id TEXT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
  track TEXT NOT NULL,
  difficulty BIGINT NOT NULL,
  score BIGINT NOT NULL,
  rate BIGINT NOT NULL,
  play_id BIGINT NOT NULL,
  achieved_at BIGINT NOT NULL,
  PRIMARY KEY (player_id, track, difficulty)
);
CREATE INDEX bests_board ON bests(track, difficulty, score DESC, achieved_at, player_id);
CREATE TABLE attempts (
  player_id TEXT NOT NULL,
  address TEXT NOT NULL,
  at_ms BIGINT NOT NULL
);
CREATE INDEX attempts_player ON attempts(player_id, at_ms);
CREATE INDEX attempts_address ON attempts(address, at_ms);
CREATE INDEX attempts_age ON attempts(at_ms);
