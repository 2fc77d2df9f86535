-- One million stored plays by 250,000 players over all 66 charts (22 tracks × 3), each player's
-- best per chart kept as the server keeps it. Run after the server's migrations made the schema.
INSERT INTO players (id, secret_hash, name, created_at)
  SELECT 'p' || g, md5(g::text), 'Pilot' || lpad((g % 10000)::text, 4, '0'), 0
  FROM generate_series(0, 249999) g;
INSERT INTO plays (player_id, track, difficulty, score, rate, max_combo, replay_hash, replay, played_at)
  SELECT 'p' || ((g::bigint * 7919) % 250000),
         (ARRAY['supernova','satellite','cometlight','asteroidrun','moonwake','eventhorizon',
                'hyperlane','ionstorm','launchwindow','startingpoint','deepfield','kuiperbelt',
                't13','t14','t15','t16','t17','t18','t19','t20','t21','t22'])[1 + (g % 22)],
         1 + (g / 22) % 3,
         (hashtext(g::text) & 1048575),
         (hashtext(g::text) & 1048575) / 105,
         100, md5('r' || g), '\x00'::bytea, g
  FROM generate_series(0, 999999) g;
INSERT INTO bests (player_id, track, difficulty, score, rate, play_id, achieved_at)
  SELECT DISTINCT ON (player_id, track, difficulty) player_id, track, difficulty, score, rate, id, played_at
  FROM plays ORDER BY player_id, track, difficulty, score DESC, played_at;
VACUUM ANALYZE;
