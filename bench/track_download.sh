#!/usr/bin/env bash
# The game's whole-track download time (bench/track_download_bench.cpp) from tenvra-server and
# from nginx with the shipped site config, both on loopback over the same track data.
#   BUILD=build  SERVER=<a tenvra-server binary, default the build's>
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
server=${SERVER:-$build/tools/server/tenvra-server}
root=$(grep -o 'LOOM_SERVER_ROOT:[A-Z]*=.*' "$build/CMakeCache.txt" | cut -d= -f2)
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT

"$server" --port 0 --root "$root" >"$work/server.out" 2>&1 &
pids+=($!)
for _ in $(seq 50); do grep -q listening "$work/server.out" && break; sleep 0.1; done
port=$(sed -n 's/.*:\([0-9]*\)$/\1/p' "$work/server.out" | head -1)
echo "== tenvra-server"
LOOM_TRACK_SERVER=http://127.0.0.1:$port "$build/bench/loom_bench" \
  --benchmark_filter=BM_WholeTrack --benchmark_min_time=2

if command -v nginx >/dev/null 2>&1 || test -x /usr/sbin/nginx; then
  nport=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  mkdir -p "$work/nginx/logs" "$work/nginx/tmp"
  cat >"$work/nginx/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 256; }
http {
  access_log off;
  client_body_temp_path $work/nginx/tmp/body;
  proxy_temp_path $work/nginx/tmp/proxy;
  fastcgi_temp_path $work/nginx/tmp/fastcgi;
  uwsgi_temp_path $work/nginx/tmp/uwsgi;
  scgi_temp_path $work/nginx/tmp/scgi;
  server {
    listen 127.0.0.1:$nport;
    root $root;
    include $PWD/tools/server/nginx/track-data.conf;
  }
}
CONF
  PATH=$PATH:/usr/sbin nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
  pids+=($!)
  sleep 0.5
  echo "== nginx"
  LOOM_TRACK_SERVER=http://127.0.0.1:$nport "$build/bench/loom_bench" \
    --benchmark_filter=BM_WholeTrack --benchmark_min_time=2
fi
