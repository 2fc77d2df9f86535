#!/usr/bin/env bash
# Whole-process figures of the front door (not run by the tests):
#   - process start to the first drawn logo frame, headless (the frame drawn into a PNG) and in
#     a real window under Xvfb (the frame presented), as the median of RUNS starts; each start
#     runs one frame and exits, so the figure also holds the exit;
#   - resident memory once a first start has reached music select (the bundled server, an
#     input script through the front door, --stats at exit).
#   BUILD=build  RUNS=10
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
runs=${RUNS:-10}
game=$build/tenvra-loom
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median_ms() { # command...; prints the median wall time of $runs runs in ms
  local times=()
  for _ in $(seq "$runs"); do
    rm -rf "$work/data"
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s%N)
    times+=($(((t1 - t0) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { printf "%.1f", a[int((NR + 1) / 2)] / 1000 }'
}

echo "start to first logo frame, headless: $(median_ms "$game" --headless --data-dir "$work/data" \
  --frames 1 --screenshot "$work/logo.png") ms"
window=$(xvfb-run -a -s "-screen 0 720x1280x24" bash -c "$(declare -f median_ms); runs=$runs work=$work; \
  median_ms $game --data-dir $work/data --frames 1")
echo "start to first logo frame, real window (Xvfb): $window ms"

# Resident memory at music select after a first start (the tutorial already finished).
data=$work/rss
mkdir -p "$data/documents"
echo '{"dummy": true, "salt": 1}' | "$build/tools/table/tenvra-table" encode "$data/documents/tutorial"
"$build/tools/server/tenvra-server" --port 0 --root "$build/server-root" --database "$work/rankings.sqlite" >"$work/server.out" 2>&1 &
server=$!
for _ in $(seq 50); do grep -q listening "$work/server.out" && break; sleep 0.1; done
port=$(sed -n 's/.*:\([0-9]*\)$/\1/p' "$work/server.out" | head -1)
cat >"$work/inputs.txt" <<'SCRIPT'
10000 tap 360 600
17000 tap 360 840
23300 press return
25000 press return
26700 press return
28400 press return
30100 press return
34000 press return
SCRIPT
"$game" --headless --stats --data-dir "$data" --server http://127.0.0.1 --server-port "$port" \
  --resource-server "http://127.0.0.1:$port" --inputs "$work/inputs.txt" --frames 2700 \
  >"$work/game.log" 2>&1 || true
kill "$server" 2>/dev/null || true
wait "$server" 2>/dev/null || true
where="after music select"
grep -q "musicSelect called." "$work/game.log" || where="at mode select (music select is not in this build)"
echo "resident memory $where: $(grep -o 'resident [0-9.]* MB' "$work/game.log" | tail -1)"
