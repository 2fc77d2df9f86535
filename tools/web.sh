#!/usr/bin/env bash
# Builds the game for the browser and serves it, with the reference server, on one origin.
#   bash tools/web.sh            build, then serve on loopback and print the address to open
#   bash tools/web.sh --lan      serve on this machine's network address (a phone on the same
#                                network can play)
#   bash tools/web.sh --build-only   build and pack the site, serve nothing
#   bash tools/web.sh --test     build, then run the browser build's checks: the cipher under
#                                node and the phone flow in headless Chromium (screenshots in
#                                build-web/screenshots)
#   PORT=8080                    the site's port (the reference server takes a free one)
#   LOOM_WEB_CACHE=DIR           where the libraries built for the browser are kept
#                                (default ~/.cache/tenvra-loom-web); a second run reuses them
# The site lands in build-web/site; the desktop build (build/) makes the content it packs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

lan=0
serve=1
run_tests=0
for arg in "$@"; do
  case $arg in
    --lan) lan=1 ;;
    --build-only) serve=0 ;;
    --test) serve=0 run_tests=1 ;;
    -h | --help)
      sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "web.sh: unknown option $arg" >&2
      exit 2
      ;;
  esac
done

log() { echo "web.sh: $*"; }
as_root() { if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi; }
# This machine's address on its network (the one a phone beside it reaches).
lan_address() {
  local a
  a=$(ip -4 route get 1.1.1.1 2>/dev/null | awk '{for (i = 1; i < NF; i++) if ($i == "src") print $(i + 1)}')
  [[ -n $a ]] || a=$(hostname -I | awk '{print $1}')
  echo "$a"
}
# What --lan serves answers on that address: the page, and the game server behind it.
lan_check() {
  local a dir server front url
  a=$(lan_address)
  [[ -n $a ]] || { log "no network address: --lan not checked"; return 0; }
  dir=$(mktemp -d)
  : >"$dir/server.log"
  : >"$dir/front.log"  # the waits below may look before the programs have opened them
  build/tools/server/tenvra-server --address 127.0.0.1 --port 0 --root build/server-root \
    --database "$dir/rankings.sqlite" >"$dir/server.log" 2>&1 &
  server=$!
  for _ in $(seq 50); do grep -q 'listening on' "$dir/server.log" && break; sleep 0.1; done
  node tools/web/serve.mjs --site build-web/site --backend "$(grep -o 'http://[^ ]*' "$dir/server.log" | head -n1)" \
    --address "$a" --port 0 >"$dir/front.log" 2>&1 &
  front=$!
  for _ in $(seq 50); do grep -q '^serving' "$dir/front.log" && break; sleep 0.1; done
  url=$(grep -o 'http://[^ ]*' "$dir/front.log" | head -n1)
  local ok=1
  curl -fsS "$url" | grep -q '<canvas id="canvas"' || ok=0
  curl -fsS -X POST -H 'Content-Type: application/json' -d '{"method":"getVersion"}' "$url" |
    grep -q '"version"' || ok=0
  kill "$server" "$front" 2>/dev/null || true
  wait "$server" "$front" 2>/dev/null || true
  rm -rf "$dir"
  ((ok)) || { echo "web.sh: the site does not answer on $url" >&2; return 1; }
  log "--lan: the site and the game server answer on $url"
}

# Tools: Debian's emscripten and chromium (the browser tests), its source packages, fonttools
# and PIL for the site, node for the server in front.
need=()
for pkg in emscripten chromium dpkg-dev fonttools python3-pil nodejs curl; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'ok installed' || need+=("$pkg")
done
command -v npm >/dev/null || need+=(npm)
if ((${#need[@]})); then
  log "installing ${need[*]}"
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${need[@]}"
fi

# Debian's source packages: a deb-src twin of each Debian archive entry already configured.
src_list=/etc/apt/sources.list.d/tenvra-loom-src.sources
if ! apt-cache showsrc libsdl2 2>/dev/null | grep -q '^Version:'; then
  if [[ ! -f $src_list ]]; then
    log "adding Debian's source packages ($src_list)"
    for f in /etc/apt/sources.list.d/*.sources; do
      grep -q 'debian.org' "$f" && sed 's/^Types: deb$/Types: deb-src/' "$f"
      echo
    done | as_root tee "$src_list" >/dev/null
  fi
  as_root apt-get update -q
fi

# The libraries, keyed on their versions and the script that builds them.
libs=(zlib libjpeg-turbo libpng1.6 libogg libvorbis freetype libsdl2 libsdl2-image libsdl2-ttf mbedtls)
wanted=()
for pkg in "${libs[@]}"; do
  # The newest listed version first; a security update may not have its sources on the mirror.
  mapfile -t versions < <(apt-cache showsrc "$pkg" | awk '/^Version:/ {print $2}' | sort -u -r -V)
  ((${#versions[@]})) || { echo "web.sh: no source package $pkg" >&2; exit 1; }
  wanted+=("$pkg=${versions[*]}")
done
emver=$(dpkg-query -W -f='${Version}' emscripten)
key=$( (printf '%s\n' "emscripten=$emver" "${wanted[@]}"; cat tools/web/build_libs.sh) |
  sha256sum | cut -c1-16)
cache=${LOOM_WEB_CACHE:-$HOME/.cache/tenvra-loom-web}
prefix=$cache/$key
export NODE_PATH=/usr/share/nodejs  # Debian's emcc needs Debian's acorn
if [[ -f $prefix/.complete ]]; then
  log "libraries from $prefix"
else
  log "building the libraries into $prefix (a few minutes, once)"
  work=$cache/work-$key
  rm -rf "$prefix" "$work"
  mkdir -p "$work"
  chosen=()
  for want in "${wanted[@]}"; do
    pkg=${want%%=*}
    got=""
    for v in ${want#*=}; do
      if (cd "$work" && apt-get source -qq --download-only "$pkg=$v" >/dev/null 2>&1); then
        got=$v
        break
      fi
      log "$pkg $v has no sources on the mirror, trying an older one"
    done
    [[ -n $got ]] || { echo "web.sh: could not fetch the sources of $pkg" >&2; exit 1; }
    chosen+=("$pkg=$got")
  done
  bash tools/web/build_libs.sh "$prefix" "$work" "${chosen[@]}"
  rm -rf "$work"
  touch "$prefix/.complete"
fi

# The content comes from the desktop build (its generators run on this machine).
log "desktop build: content and the reference server"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
desktop_targets=(content tenvra-server)
((run_tests)) && desktop_targets+=(tenvra-chart)  # the browser test reads its charts with it
cmake --build build -j "${LOOM_JOBS:-$(nproc)}" --target "${desktop_targets[@]}" >/dev/null

log "browser build"
# emcc hands its clang calls to ccache when there is one, as the desktop build does.
if command -v ccache >/dev/null; then
  export EM_COMPILER_WRAPPER=ccache CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
fi
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DLOOM_TESTS=OFF -DLOOM_BENCH=OFF \
  -DLOOM_CONTENT=OFF -DLOOM_WEB_PREFIX="$prefix" >/dev/null
cmake --build build-web -j "${LOOM_JOBS:-$(nproc)}" >/dev/null
/usr/bin/python3 tools/web/pack_site.py --build build-web --resources build/resources \
  --texts assets/text --texts assets/story --texts assets/tracks \
  --out build-web/site --cache build-web/pack-cache
log "wasm $(stat -c %s build-web/site/tenvra-loom.*.wasm) bytes"
if ((run_tests)); then
  cmake --build build-web -j "${LOOM_JOBS:-$(nproc)}" --target loom_web_cipher_check >/dev/null
  # Node 20's own fetch cannot read the program's wasm from a path.
  node --no-experimental-fetch build-web/loom_web_cipher_check.js \
    tests/fixtures/cipher/table.tsv tests/fixtures/cipher/table.tsv.enc
  (cd tests/web && { [[ -d node_modules/puppeteer-core ]] || npm ci --no-audit --no-fund; })
  rm -rf build-web/screenshots
  SITE=$root/build-web/site SHOTS=$root/build-web/screenshots \
    CHART_TOOL=$root/build/tools/chart/tenvra-chart node --test tests/web/
  lan_check
  exit 0
fi
((serve)) || exit 0

address=127.0.0.1
((lan)) && address=$(lan_address)
server_log=$root/build-web/server.log
: >"$server_log"
build/tools/server/tenvra-server --address 127.0.0.1 --port 0 --root build/server-root \
  --log-file "$root/build-web/game-log.txt" --database "$root/build-web/rankings.sqlite" \
  >"$server_log" 2>&1 &
server=$!
front=""
trap 'kill $server $front 2>/dev/null || true; wait 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  grep -q 'listening on' "$server_log" && break
  sleep 0.1
done
backend=$(grep -o 'http://[^ ]*' "$server_log" | head -n1)
node tools/web/serve.mjs --site build-web/site --backend "$backend" --address "$address" \
  --port "${PORT:-8080}" &
front=$!
log "open http://$address:${PORT:-8080}/ (Ctrl-C stops)"
wait $front
