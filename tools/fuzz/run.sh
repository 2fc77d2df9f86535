#!/usr/bin/env bash
# Fuzzes the chart reader with libFuzzer for a bounded time on the chart fixtures.
#   bash tools/fuzz/run.sh [SECONDS]      (default 60)
# Exits non-zero when the fuzzer finds a crash, a hang, a leak or a failed check; the input that
# caused it is left in build-fuzz/ as crash-*, timeout-*, leak-* or oom-*.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
out=build-fuzz
mkdir -p "$out/corpus"
cp tests/fixtures/charts/*.bms "$out/corpus/"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Isrc tools/fuzz/bms_reader_fuzz.cpp src/play/bms_reader.cpp src/engine/log.cpp \
  -o "$out/bms_reader_fuzz"
cd "$out"
# The corpus grows in corpus/; the fixtures stay as they are.
./bms_reader_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -dict=../tools/fuzz/bms.dict -print_final_stats=1 corpus
