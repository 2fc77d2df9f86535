#!/usr/bin/env bash
# The front door in a real window: the README's run command (tools/play.sh) on a fresh data
# directory under Xvfb, led through by keys (xdotool), with screenshots of the screen
# (ImageMagick's import). Fails when the logo is not on screen 1 s after the window appeared.
#   OUT=build/screenshots/window   where the screenshots and the game's log go
#   PORT=39830                     the bundled server's port
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 720x1280x24" bash "$0" "$@"
fi
out=${OUT:-build/screenshots/window}
mkdir -p "$out"
data=$(mktemp -d)
# A player who finished the tutorial on an earlier start: its marker is the only file.
mkdir -p "$data/documents"
echo '{"dummy": true, "salt": 1}' | build/tools/table/tenvra-table encode "$data/documents/tutorial"
PORT=${PORT:-39830} bash tools/play.sh --data-dir "$data" >"$out/game.log" 2>&1 &
play=$!
trap 'kill "$play" 2>/dev/null || true; wait "$play" 2>/dev/null || true; rm -rf "$data"' EXIT

# The clock starts when the game's window exists (play.sh builds first).
wid=""
for _ in $(seq 600); do
  wid=$(xdotool search --name "Tenvra Loom" 2>/dev/null | head -1) && [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || { echo "no game window"; exit 1; }
# Xvfb has no window manager to make the window full screen: do as one would.
xdotool windowmove "$wid" 0 0 windowsize "$wid" 720 1280 || true
t0=$(date +%s.%N)
at() { # waits until $1 seconds after the window appeared
  local left
  left=$(awk -v t="$1" -v now="$(date +%s.%N)" -v t0="$t0" 'BEGIN { print t - (now - t0) }')
  if awk -v l="$left" 'BEGIN { exit !(l > 0) }'; then sleep "$left"; fi
}
shot() { import -window root "$out/$1.png"; }
key() { xdotool windowfocus --sync "$wid" key "$1" 2>/dev/null || xdotool key "$1"; }
brightness() { convert "$1" -colorspace Gray -format "%[fx:mean]" info:; }

at 1.0
shot logo
logo=$(brightness "$out/logo.png")
echo "logo 1 s after the window: mean brightness $logo"
if awk -v b="$logo" 'BEGIN { exit !(b < 0.04) }'; then
  echo "the logo is not on screen 1 s after the window appeared"
  exit 1
fi
# Each screen is timed from the log line of its arrival.
arrived() { # waits for the ${2:-1}th "<scene> called." in the game's log, then restarts the clock
  local n=${2:-1}
  for _ in $(seq 200); do
    [ "$(grep -c "^$1 called\." "$out/game.log")" -ge "$n" ] && break
    sleep 0.1
  done
  [ "$(grep -c "^$1 called\." "$out/game.log")" -ge "$n" ] || { echo "$1 never came"; exit 1; }
  t0=$(date +%s.%N)
}
arrived title
at 2.5; shot title
at 2.6; key Return
arrived lanSelect
at 2.2; shot lanSelect
at 2.4; key Down
at 2.7; key Down
at 3.0; key Down
at 3.3; shot lanSelect_focus
at 3.5; key Return
arrived modeSelect
at 1.0; shot modeSelect_tutorial
for t in 2.0 4.0 6.0 8.0 10.0; do at "$t"; key Return; done
at 14.0; shot modeSelect_1
at 14.5; key Right
at 15.3; shot modeSelect_2
at 15.5; key Right
at 16.3; shot modeSelect_3
at 16.5; key Return
arrived credit
at 20.0; shot credit_roll
at 20.5; key Escape
arrived modeSelect 2
at 1.5; shot credit_back
echo "screenshots in $out"
grep -E "called\.|USER LOGGED IN|Network Error" "$out/game.log" || true
