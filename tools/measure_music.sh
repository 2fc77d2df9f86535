#!/bin/sh
# Prints the variety and mix table of the built music (one row per track, medians below).
#   tools/measure_music.sh [BUILD_DIR]     default: build
# The table reads the generator's own music.ogg files, which the content build leaves in
# BUILD_DIR/musicgen (or in LOOM_CONTENT_WORK_DIR/musicgen when that was set).
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
work=$build/musicgen
[ -d "$work" ] || { echo "no $work: build the content first" >&2; exit 2; }
exec "$build/tools/musicgen/tenvra-musicgen" measure "$here/assets" "$work"
