#!/usr/bin/env bash
# Fuzzes every parser of outside or shipped input with libFuzzer, sharing a time budget.
#   bash tools/fuzz/run.sh [SECONDS] [TARGET...]     (default 180 seconds for all targets)
# Needs the normal build (build/generated/build_settings.h). Exits non-zero when a fuzzer finds a
# crash, a hang, a leak or a failed check; the input that caused it is left in
# build-fuzz/TARGET/ as crash-*, timeout-*, leak-* or oom-*.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-180}
shift || true
all=(bms_reader replay anim_data text_table track_data table_codec local_data server_request
     version_answer story_data)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")
generated=build/generated
[ -f "$generated/build_settings.h" ] || { echo "run the normal build first" >&2; exit 2; }

sources() {
  local log=src/engine/log.cpp base=src/base/number_text.cpp crypto=src/crypto/crypto_openssl.cpp
  local files="src/engine/io/files.cpp src/engine/io/persistence_desktop.cpp"
  local cipher="src/engine/io/cipher.cpp $crypto" json=src/engine/io/json_util.cpp
  local rank="tools/server/rank/rank_service.cpp tools/server/rank/player_name.cpp tools/server/rank/secrets.cpp"
  case $1 in
    bms_reader) echo "src/play/bms_reader.cpp $base" ;;
    replay) echo "src/play/replay.cpp src/play/replay_run.cpp src/play/play_core.cpp src/play/balance.cpp src/play/bms_reader.cpp src/play/play_data.cpp $base $crypto" ;;
    anim_data) echo "src/app/anim_data.cpp $base $files $log" ;;
    text_table) echo "src/content/text_table.cpp src/content/shipped_assets.cpp $base $files $cipher $log" ;;
    track_data) echo "src/content/track_data.cpp $files $log" ;;
    table_codec) echo "src/storage/table_codec.cpp $cipher $json $files $log" ;;
    local_data) echo "src/storage/slot.cpp $json $log" ;;
    server_request) echo "tools/server/http_request.cpp tools/server/routes.cpp tools/server/log_sink.cpp tools/server/log_rate.cpp $rank" ;;
    version_answer) echo "src/net/station.cpp src/engine/io/http.cpp $files $log" ;;
    story_data) echo "src/story/story_check.cpp src/story/face_list.cpp src/story/mission_words.cpp $log" ;;
  esac
}

# Seeds: the fixtures and shipped files each parser reads in the game.
seed() {
  local dir=$1 target=$2
  case $target in
    bms_reader) cp tests/fixtures/charts/*.bms "$dir/" ;;
    replay) printf 'TLRP\001' > "$dir/header" ;;
    anim_data) for f in build/resources/res/anims/*/data.anim; do
                 [ -f "$f" ] && cp "$f" "$dir/$(basename "$(dirname "$f")").anim"; done ;;
    text_table) for f in assets/text/*.tsv; do printf 'title_start\n' | cat - "$f" > "$dir/$(basename "$f")"; done ;;
    track_data) cp assets/tracks/catalogue.json tests/fixtures/track_data/trackData.json "$dir/" 2>/dev/null || true ;;
    table_codec) printf '{"salt":"x","value":3}' > "$dir/plain.json" ;;
    local_data) printf '{"PlayData":{"startingpoint":[null,{"score":5}]}}\0{"PlayData":{"startingpoint":[null,{"score":true}]}}' > "$dir/slot" ;;
    server_request)
      printf 'a/01.bms?x=%%2e%%2e\n{"method":"getVersion"}' > "$dir/get"
      printf 'bytes=0-9,20-\n{"method":"sendLog","log":"a\\u2028b"}' > "$dir/post" ;;
    version_answer) printf '{"version":1014}' > "$dir/answer" ;;
    story_data) find assets/story -name '*.json' -exec cp {} "$dir/" \; ;;
  esac
}

per=$(( seconds / ${#targets[@]} ))
[ "$per" -lt 5 ] && per=5

build_target() {
  local target=$1 out=build-fuzz/$1
  mkdir -p "$out/corpus"
  rm -f "$out"/crash-* "$out"/timeout-* "$out"/leak-* "$out"/oom-*
  seed "$out/corpus" "$target"
  local libs=(-lcrypto -lpthread)
  [ "$target" = version_answer ] && libs+=(-lcurl)
  # One object per source, so ccache (when there is one) keeps them from run to run.
  local flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  local cxx=(clang++)
  command -v ccache >/dev/null && cxx=(env CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true ccache clang++)
  local objs=() src obj
  mkdir -p "$out/obj"
  for src in tools/fuzz/${target}_fuzz.cpp $(sources "$target"); do
    obj=$out/obj/${src//\//_}.o
    "${cxx[@]}" "${flags[@]}" -Isrc -I"$generated" -Itools/server -Itools/server/rank -Itools/fuzz \
      -c "$src" -o "$obj" || return 1
    objs+=("$obj")
  done
  clang++ "${flags[@]}" "${objs[@]}" "${libs[@]}" -o "$out/fuzz"
}

# The targets are compiled side by side (one per core), then each runs its share of the time.
jobs=$(nproc)
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 0.2; done
  (build_target "$target"; echo $? > "build-fuzz/$target.built") &
done
wait
status=0
for target in "${targets[@]}"; do
  if [ "$(cat "build-fuzz/$target.built" 2>/dev/null)" != 0 ]; then
    echo "fuzz target $target did not compile" >&2
    status=1
  fi
done
[ $status -eq 0 ] || exit 1

for target in "${targets[@]}"; do
  out=build-fuzz/$target
  dict=()
  [ -f "tools/fuzz/$target.dict" ] && dict=(-dict="$PWD/tools/fuzz/$target.dict")
  [ "$target" = bms_reader ] && dict=(-dict="$PWD/tools/fuzz/bms.dict")
  echo "== $target: $per s"
  # The corpus grows in corpus/ between runs; the seeds are copied in again each time.
  if ! (cd "$out" && ./fuzz -max_total_time="$per" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
          "${dict[@]}" -print_final_stats=1 corpus 2>&1 | tail -n 12); then
    status=1
  fi
  if ls "$out"/crash-* "$out"/timeout-* "$out"/leak-* "$out"/oom-* >/dev/null 2>&1; then status=1; fi
done
exit $status
