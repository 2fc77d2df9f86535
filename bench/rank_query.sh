#!/usr/bin/env bash
# The ranking queries' p50/p99 with one million stored plays, on a throwaway PostgreSQL.
#   bash bench/rank_query.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
timing=$build/tools/server/rank/tenvra-rank-timing
# shellcheck source=throwaway_postgres.sh
. "$here/throwaway_postgres.sh"
start_throwaway_postgres
trap pg_stop EXIT
bin=$pg_bin port=$pg_port
"$timing" "$uri" 0 >/dev/null  # makes the schema
start=$(date +%s)
"$bin/psql" -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U loom ranks -f "$here/rank_fill_postgres.sql"
echo "filled in $(( $(date +%s) - start )) s: $("$bin/psql" -tA -h 127.0.0.1 -p "$port" -U loom ranks \
  -c "SELECT (SELECT count(*) FROM plays) || ' plays, ' || (SELECT count(*) FROM bests) || ' bests'")"
[ -n "${KEEP:-}" ] && { echo "$uri"; trap - EXIT; sleep 100000; }
"$timing" "$uri" "${QUERIES:-3000}"
