#!/usr/bin/env bash
# Sets up the machine, builds the game and its content, starts the bundled reference server on
# loopback and runs the game in a window. The server stops when the game exits.
#   PORT=3983            the server's port (game server and resource server share it)
#   extra arguments go to the game, e.g. --windowed
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
port=${PORT:-3983}
build/tools/server/tenvra-server --address 127.0.0.1 --port "$port" \
  --root build/server-root --log-file build/server.log --database build/rankings.sqlite &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
# Wait until the server answers before the game asks it for its version.
for _ in $(seq 50); do
  curl -s -o /dev/null -X POST -d '{"method":"getVersion"}' "http://127.0.0.1:$port/" && break
  sleep 0.1
done
build/tenvra-loom --server http://127.0.0.1 --server-port "$port" \
  --resource-server "http://127.0.0.1:$port" "$@"
