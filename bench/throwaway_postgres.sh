# Sourced by the rankings' benchmarks: a PostgreSQL of its own in a temporary folder, on a free
# loopback port, run as `nobody` when started as root (PostgreSQL refuses root). Sets pg_bin,
# pg_dir, pg_as, pg_port and uri (a database "ranks"); pg_stop stops it and removes the folder.
#   start_throwaway_postgres [EXTRA POSTGRES OPTIONS]
start_throwaway_postgres() {
  pg_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
  pg_dir=$(mktemp -d /tmp/loom-rank-pg.XXXXXX)
  pg_as=()
  if [ "$(id -u)" = 0 ]; then chown nobody "$pg_dir"; pg_as=(runuser -u nobody --); fi
  pg_port=$(( 20000 + RANDOM % 20000 ))
  "${pg_as[@]}" "$pg_bin/initdb" -D "$pg_dir/data" -A trust -U loom --no-sync -E UTF8 \
    --locale=C.UTF-8 >/dev/null
  "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/log" -w \
    -o "-p $pg_port -k $pg_dir -c listen_addresses=127.0.0.1 $*" start >/dev/null
  "$pg_bin/createdb" -h 127.0.0.1 -p "$pg_port" -U loom ranks
  uri="postgresql://loom@127.0.0.1:$pg_port/ranks"
}
pg_stop() {
  "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -m fast -w stop >/dev/null
  rm -rf "$pg_dir"
}
