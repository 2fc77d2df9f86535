#!/usr/bin/env bash
# Serving speed of tenvra-server against nginx on one 2 MB file, with and without kept-alive
# connections (ab from apache2-utils), and the game's download of a whole track from each.
#   tools/server/measure.sh [BUILD_DIR] [OTHER_SERVER_BINARY]
# OTHER_SERVER_BINARY, when given, is measured too (an older build, say). Loopback only.
set -euo pipefail
build=${1:-build}
other=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
command -v ab >/dev/null || { echo "needs ab (apt-get install apache2-utils)"; exit 1; }
nginx=$(command -v nginx || echo /usr/sbin/nginx)
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null; rm -rf "$work"' EXIT

root=$work/root
mkdir -p "$root/DataDownload/TrackData"
hash=0123456789abcdef0123456789abcdef01234567
head -c 2097152 /dev/urandom > "$root/DataDownload/TrackData/$hash.ogg"
file=/DataDownload/TrackData/$hash.ogg

port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

np=$(port)
mkdir -p "$work/nginx/logs" "$work/nginx/tmp"
cat > "$work/nginx/nginx.conf" <<CONF
daemon off; master_process off; worker_processes 1;
pid $work/nginx/nginx.pid; error_log $work/nginx/logs/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx/tmp/body; proxy_temp_path $work/nginx/tmp/proxy;
  fastcgi_temp_path $work/nginx/tmp/fastcgi; uwsgi_temp_path $work/nginx/tmp/uwsgi;
  scgi_temp_path $work/nginx/tmp/scgi;
  server { listen 127.0.0.1:$np; root $ROOT_PLACEHOLDER; include $here/nginx/track-data.conf; }
}
CONF
sed -i "s#\$ROOT_PLACEHOLDER#$root#" "$work/nginx/nginx.conf"
"$nginx" -p "$work/nginx" -c "$work/nginx/nginx.conf" & pids+=($!)

start_server() {  # binary -> port
  local out=$work/server-$RANDOM.out
  "$1" --port 0 --root "$root" > "$out" 2>&1 & pids+=($!)
  for _ in $(seq 100); do grep -q listening "$out" 2>/dev/null && break; sleep 0.05; done
  grep -o '[0-9]*$' "$out" | head -1
}

declare -A base
base[nginx]=http://127.0.0.1:$np
base[tenvra-server]=http://127.0.0.1:$(start_server "$build/tools/server/tenvra-server")
names=(nginx tenvra-server)
if [ -n "$other" ]; then
  base[other]=http://127.0.0.1:$(start_server "$other")
  names+=(other)
fi
sleep 0.3

# requests a second and p99 (ms) of one ab run
run_ab() {
  local out
  out=$(ab "$@" 2>&1)
  echo "$(echo "$out" | awk '/Requests per second/ {print $4}') $(echo "$out" | awk '$1=="99%" {print $2}') $(echo "$out" | awk '/Failed requests/ {print $3}')"
}

printf '%-14s %-22s %10s %8s %7s\n' server run req/s p99ms failed
declare -A rps p99
for name in "${names[@]}"; do
  for mode in "-k -c 100 -n 3000" "-c 100 -n 3000" "-k -c 4 -n 2000"; do
    read -r r p f < <(run_ab $mode "${base[$name]}$file")
    rps[$name,$mode]=$r
    p99[$name,$mode]=$p
    printf '%-14s %-22s %10s %8s %7s\n' "$name" "ab $mode" "$r" "$p" "$f"
  done
done
echo
echo "ratios against nginx (requests a second: higher is better; p99: lower is better)"
for name in "${names[@]}"; do
  [ "$name" = nginx ] && continue
  for mode in "-k -c 100 -n 3000" "-c 100 -n 3000" "-k -c 4 -n 2000"; do
    printf '%-14s %-22s req/s %5.2f  p99 %5.2f\n' "$name" "ab $mode" \
      "$(echo "${rps[$name,$mode]} / ${rps[nginx,$mode]}" | bc -l)" \
      "$(echo "${p99[$name,$mode]} / ${p99[nginx,$mode]}" | bc -l)"
  done
done

# The game's download of a whole track (music, jacket, chart, one after another over one
# kept-alive connection as the game fetches them): a fresh data folder against a filled one.
game=$build/tenvra-loom
track_root=$build/server-root
if [ -x "$game" ] && [ -d "$track_root/DataDownload" ]; then
  echo
  echo "the game's whole-track download (startingpoint), median of 5, seconds"
  gp=$(port)
  sed "s#listen 127.0.0.1:$np#listen 127.0.0.1:$gp#; s#root $root#root $track_root#; s#nginx.pid#game.pid#" \
    "$work/nginx/nginx.conf" > "$work/nginx/game.conf"
  "$nginx" -p "$work/nginx" -c "$work/nginx/game.conf" 2>/dev/null & pids+=($!)
  declare -A gbase
  gbase[nginx]=http://127.0.0.1:$gp
  track_server() { local out=$work/ts-$RANDOM.out; "$1" --port 0 --root "$track_root" > "$out" 2>&1 & pids+=($!)
    for _ in $(seq 100); do grep -q listening "$out" 2>/dev/null && break; sleep 0.05; done
    echo "http://127.0.0.1:$(grep -o '[0-9]*$' "$out" | head -1)"; }
  gbase[tenvra-server]=$(track_server "$build/tools/server/tenvra-server")
  [ -n "$other" ] && gbase[other]=$(track_server "$other")
  game_server=${gbase[tenvra-server]}
  sleep 0.3
  play() {  # resource server, data dir
    local t0 t1
    t0=$(date +%s.%N)
    "$game" --headless --data-dir "$2" --server http://127.0.0.1 --server-port "${game_server##*:}" \
      --resource-server "$1" --play startingpoint --diff 1 --frames 600 > "$2.log" 2>&1 || true
    t1=$(date +%s.%N)
    echo "$t1 - $t0" | bc -l
  }
  median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
  for name in "${names[@]}"; do
    fresh=$(for i in 1 2 3 4 5; do rm -rf "$work/g"; play "${gbase[$name]}" "$work/g"; done | median)
    warm=$(for i in 1 2 3 4 5; do play "${gbase[$name]}" "$work/g"; done | median)
    printf '%-14s fresh %6.3f  filled %6.3f  download %6.3f\n' "$name" "$fresh" "$warm" \
      "$(echo "$fresh - $warm" | bc -l)"
  done
fi
