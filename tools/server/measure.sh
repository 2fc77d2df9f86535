#!/usr/bin/env bash
# Serving speed of tenvra-server against nginx on one 2 MB file, with and without kept-alive
# connections, and on a small one (ab from apache2-utils); a whole track's download from each.
# ab's "failed" counts answers of another length (a 503, say), which ab counts in req/s.
#   tools/server/measure.sh [BUILD_DIR] [OTHER_SERVER_BINARY]
# OTHER_SERVER_BINARY, when given, is measured too (an older build, say), with the flags in
# $OTHER_ARGS. Loopback only.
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
mkdir -p "$root/DataDownload/TrackData/small"
head -c 1600 /dev/urandom > "$root/DataDownload/TrackData/small/01.bms"
file=/DataDownload/TrackData/$hash.ogg
small=/DataDownload/TrackData/small/01.bms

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
  server { listen 127.0.0.1:$np; root ROOT_PLACEHOLDER; include $here/nginx/track-data.conf; }
}
CONF
sed -i "s#ROOT_PLACEHOLDER#$root#" "$work/nginx/nginx.conf"
"$nginx" -p "$work/nginx" -c "$work/nginx/nginx.conf" & pids+=($!)

# Starts a server on the given root in the background; its base address into base[NAME].
declare -A base
start_server() {  # NAME ROOT BINARY [flags...]
  local out=$work/server-$1.out
  "$3" --port 0 --root "$2" "${@:4}" > "$out" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do grep -q listening "$out" 2>/dev/null && break; sleep 0.05; done
  base[$1]=http://127.0.0.1:$(grep -o '[0-9]*$' "$out" | head -1)
}

base[nginx]=http://127.0.0.1:$np
start_server tenvra-server "$root" "$build/tools/server/tenvra-server"
names=(nginx tenvra-server)
if [ -n "$other" ]; then
  # shellcheck disable=SC2086
  start_server other "$root" "$other" ${OTHER_ARGS:-}
  names+=(other)
fi
sleep 0.3

# requests a second and p99 (ms) of one ab run
run_ab() {
  local out
  out=$(ab "$@" 2>&1)
  echo "$(echo "$out" | awk '/Requests per second/ {print $4}') $(echo "$out" | awk '$1=="99%" {print $2}') $(echo "$out" | awk '/Failed requests/ {print $3}')"
}

modes=("-k -c 100 -n 3000" "-c 100 -n 3000" "-k -c 4 -n 2000" "-k -c 4 -n 2000 small")
printf '%-14s %-28s %10s %8s %7s\n' server run req/s p99ms failed
declare -A rps p99
for name in "${names[@]}"; do
  for mode in "${modes[@]}"; do
    target=$file
    [ "${mode##* }" = small ] && target=$small
    read -r r p f < <(run_ab ${mode% small} "${base[$name]}$target")
    rps[$name,$mode]=$r
    p99[$name,$mode]=$p
    printf '%-14s %-28s %10s %8s %7s\n' "$name" "ab $mode" "$r" "$p" "$f"
  done
done
echo
echo "ratios against nginx (requests a second: higher is better; p99: lower is better)"
for name in "${names[@]}"; do
  [ "$name" = nginx ] && continue
  for mode in "${modes[@]}"; do
    printf '%-14s %-28s req/s %5.2f  p99 %5.2f\n' "$name" "ab $mode" \
      "$(echo "${rps[$name,$mode]} / ${rps[nginx,$mode]}" | bc -l)" \
      "$(echo "${p99[$name,$mode]} / ${p99[nginx,$mode]}" | bc -l)"
  done
done

# A whole track as the game downloads it — music, jacket and chart one after another over one
# kept-alive connection — with curl (median of 21), and the game itself: a fresh data folder
# against a filled one (median of 9, the servers taking turns).
game=$build/tenvra-loom
track_root=$(cd "$build" && pwd)/server-root
if [ -x "$game" ] && [ -d "$track_root/DataDownload" ]; then
  gp=$(port)
  sed "s#listen 127.0.0.1:$np#listen 127.0.0.1:$gp#; s#root $root#root $track_root#; s#nginx.pid#game.pid#" \
    "$work/nginx/nginx.conf" > "$work/nginx/game.conf"
  "$nginx" -p "$work/nginx" -c "$work/nginx/game.conf" 2>/dev/null & pids+=($!)
  start_server game-tenvra-server "$track_root" "$build/tools/server/tenvra-server"
  # shellcheck disable=SC2086
  [ -n "$other" ] && start_server game-other "$track_root" "$other" ${OTHER_ARGS:-}
  declare -A gbase
  gbase[nginx]=http://127.0.0.1:$gp
  gbase[tenvra-server]=${base[game-tenvra-server]}
  [ -n "$other" ] && gbase[other]=${base[game-other]}
  game_port=${gbase[tenvra-server]##*:}
  sleep 0.3
  play() {  # resource server, data dir -> seconds
    local t0 t1
    t0=$(date +%s.%N)
    "$game" --headless --data-dir "$2" --server http://127.0.0.1 --server-port "$game_port" \
      --resource-server "$1" --play startingpoint --diff 1 --frames 600 > "$2.log" 2>&1 || true
    t1=$(date +%s.%N)
    echo "$t1 - $t0" | bc -l
  }
  median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
  play "${gbase[nginx]}" "$work/probe" > /dev/null
  music=$(cd "$work/probe/documents" 2>/dev/null && ls -- *.ogg 2>/dev/null | head -1 || true)
  [ -n "$music" ] || { echo "the game downloaded no music:"; tail -5 "$work/probe.log"; exit 1; }
  echo
  echo "whole track (startingpoint: $(stat -c %s "$track_root/DataDownload/TrackData/$music") B music) over one connection, curl, median of 21, ms"
  for name in "${names[@]}"; do
    b=${gbase[$name]}/DataDownload/TrackData
    t=$(for i in $(seq 21); do
      curl -s -o /dev/null -o /dev/null -o /dev/null -w '%{time_total}\n' \
        "$b/$music" "$b/startingpoint/jacket.jpg" "$b/startingpoint/01.bms" |
        awk '{s += $1} END {print s * 1000}'
    done | median)
    printf '%-14s %8.2f\n' "$name" "$t"
  done
  echo
  echo "the game: fresh data folder minus filled one, median of 9, seconds"
  declare -A fresh filled
  for i in $(seq 9); do
    for name in "${names[@]}"; do
      rm -rf "$work/g-$name"
      fresh[$name]+="$(play "${gbase[$name]}" "$work/g-$name") "
      filled[$name]+="$(play "${gbase[$name]}" "$work/g-$name") "
    done
  done
  for name in "${names[@]}"; do
    f=$(echo "${fresh[$name]}" | tr ' ' '\n' | grep . | median)
    w=$(echo "${filled[$name]}" | tr ' ' '\n' | grep . | median)
    printf '%-14s fresh %6.3f  filled %6.3f  download %6.3f\n' "$name" "$f" "$w" "$(echo "$f - $w" | bc -l)"
  done
fi
