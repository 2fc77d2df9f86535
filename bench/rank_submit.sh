#!/usr/bin/env bash
# Verified submissions a second: one and then two tenvra-server processes on one throwaway
# PostgreSQL, fed real replays of the longest shipped track by tenvra-rank-load.
#   bash bench/rank_submit.sh [BUILD_DIR] [TRACK] [PLAYS] [THREADS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
track=${2:-}
plays=${3:-600}
threads=${4:-8}
root=$(sed -n "s/^LOOM_SERVER_ROOT:PATH=//p" "$build/CMakeCache.txt")
tracks=$root/DataDownload/TrackData
if [ -z "$track" ]; then  # the longest: the most bytes of chart at its hardest level
  track=$(for d in "$tracks"/*/; do echo "$(ls -S "$d"*.bms | head -1 | xargs wc -c | cut -d' ' -f1) $(basename "$d")"; done | sort -n | tail -1 | cut -d' ' -f2)
fi
# shellcheck source=throwaway_postgres.sh
. "$here/throwaway_postgres.sh"
start_throwaway_postgres -c max_connections=200
dir=$pg_dir
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  pg_stop
}
trap cleanup EXIT
serve() {
  "$build/tools/server/tenvra-server" --root "$root" --port 0 --database "$uri" --threads 4 \
    --submits-per-player 1000000 --submits-per-address 1000000 > "$dir/server$1.out" &
  pids+=($!)
  for _ in $(seq 100); do grep -q listening "$dir/server$1.out" 2>/dev/null && break; sleep 0.1; done
  sed -n 's/^listening on //p' "$dir/server$1.out"
}
serve 1 >"$dir/url1"; one=$(cat "$dir/url1")
echo "== one server, $track, hardest chart"
"$build/tools/server/rank/tenvra-rank-load" "$root" "$track" 3 "$plays" "$threads" "$one"
serve 2 >"$dir/url2"; two=$(cat "$dir/url2")
echo "== two servers on one database"
LOOM_LOAD_SEED=1000000 "$build/tools/server/rank/tenvra-rank-load" "$root" "$track" 3 "$plays" "$threads" "$one" "$two"
