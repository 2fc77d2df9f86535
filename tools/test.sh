#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite.
#   LOOM_SANITIZE=1  builds in build-asan with AddressSanitizer + UBSan instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
jobs=$(nproc)
if [ "${LOOM_SANITIZE:-0}" = 1 ]; then
  dir=build-asan
  # Content is the same with or without sanitizers: reuse the normal build's when present.
  extra=(-DLOOM_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DLOOM_BENCH=OFF)
  if [ -d build/resources ]; then
    extra+=(-DLOOM_CONTENT=OFF -DLOOM_RESOURCE_DIR="$PWD/build/resources"
            -DLOOM_SERVER_ROOT="$PWD/build/server-root" -DLOOM_CONTENT_WORK_DIR="$PWD/build")
  fi
else
  dir=build
  extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi
cmake -S . -B "$dir" "${extra[@]}" >/dev/null
if [ "${LOOM_SANITIZE:-0}" = 1 ]; then
  # Only what the tests run; the generators and benchmarks are the normal build's business.
  cmake --build "$dir" -j "$jobs" --target loom_tests
else
  cmake --build "$dir" -j "$jobs"
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tools/lsan.supp:print_suppressions=0}
ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600
