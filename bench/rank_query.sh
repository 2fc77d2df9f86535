#!/usr/bin/env bash
# The ranking queries' p50/p99 with one million stored plays, on a throwaway PostgreSQL.
#   bash bench/rank_query.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
timing=$build/tools/server/rank/tenvra-rank-timing
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
dir=$(mktemp -d /tmp/loom-rank-bench.XXXXXX)
as=()
if [ "$(id -u)" = 0 ]; then chown nobody "$dir"; as=(runuser -u nobody --); fi
port=$(( 20000 + RANDOM % 20000 ))
"${as[@]}" "$bin/initdb" -D "$dir/data" -A trust -U loom --no-sync -E UTF8 --locale=C.UTF-8 >/dev/null
"${as[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/log" -w \
  -o "-p $port -k $dir -c listen_addresses=127.0.0.1" start >/dev/null
trap '"${as[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null; rm -rf "$dir"' EXIT
"$bin/createdb" -h 127.0.0.1 -p "$port" -U loom ranks
uri="postgresql://loom@127.0.0.1:$port/ranks"
"$timing" "$uri" 0 >/dev/null  # makes the schema
start=$(date +%s)
"$bin/psql" -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U loom ranks -f "$here/rank_fill_postgres.sql"
echo "filled in $(( $(date +%s) - start )) s: $("$bin/psql" -tA -h 127.0.0.1 -p "$port" -U loom ranks \
  -c "SELECT (SELECT count(*) FROM plays) || ' plays, ' || (SELECT count(*) FROM bests) || ' bests'")"
[ -n "${KEEP:-}" ] && { echo "$uri"; trap - EXIT; sleep 100000; }
"$timing" "$uri" "${QUERIES:-3000}"
