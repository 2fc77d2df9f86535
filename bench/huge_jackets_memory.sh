#!/usr/bin/env bash
# Resident memory at music select when every track's jacket is stored as a 4096 x 4096 JPEG
# (tens of kilobytes each, as a hostile server could send), against the real jackets, for one
# or more game binaries side by side in one run (--stats logs it on arrival at the screen).
#   bench/huge_jackets_memory.sh [GAME...]   (default: build/tenvra-loom)
set -euo pipefail
cd "$(dirname "$0")/.."
games=("$@")
[ ${#games[@]} -gt 0 ] || games=(build/tenvra-loom)
root=$(grep -o 'LOOM_SERVER_ROOT:[A-Z]*=.*' build/CMakeCache.txt | cut -d= -f2)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 4096x4096 gradient:'#3060c0-#f0a040' -quality 90 "$work/huge.jpg"
echo "one huge jacket: $(stat -c %s "$work/huge.jpg") bytes"

run() { # game jackets(real|huge)
  local data=$work/data-$RANDOM
  mkdir -p "$data/documents"
  for dir in "$root"/DataDownload/TrackData/*/; do
    local id
    id=$(basename "$dir")
    if [ "$2" = huge ]; then cp "$work/huge.jpg" "$data/documents/${id}_J.jpg"; else cp "$dir/jacket.jpg" "$data/documents/${id}_J.jpg"; fi
  done
  "$1" --headless --stats --data-dir "$data" --server http://127.0.0.1 --server-port 9 \
    --resource-server http://127.0.0.1:9 --scene musicSelect --frames 240 2>&1 |
    grep -o 'resident [0-9.]* MB' | tail -1
}

for game in "${games[@]}"; do
  echo "$game: real jackets $(run "$game" real), 4096-pixel jackets $(run "$game" huge)"
done
