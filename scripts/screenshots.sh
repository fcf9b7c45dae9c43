#!/usr/bin/env bash
# Takes the README's screenshots from real runs of kraum under a virtual X
# server: a battle, and with -e a battle stopped in the debugger.
#
#   scripts/screenshots.sh [-e] [build-dir]
#
# The pictures go to docs/. Needs Xvfb, xdotool and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."

debugger=0
if [ "${1:-}" = -e ]; then
  debugger=1
  shift
fi
build=${1:-build}
kraum=$(realpath "$build/kraum")
out=$(pwd)/docs
mkdir -p "$out"

work=$(mktemp -d)
xvfb_pid=""
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

source scripts/virtual_x.sh
if ! start_virtual_x "$work"; then
  echo "Xvfb did not start" >&2
  exit 1
fi

# Starts kraum with the given arguments and waits for its window.
run_kraum() {
  "$kraum" "$@" >"$work/out" 2>"$work/err" &
  program_pid=$!
  window=$(xdotool search --sync --name '^kRAUM$' | head -n1)
  xdotool windowfocus --sync "$window"
}

# Saves the window's picture as docs/$1.png.
take() {
  import -window "$window" "$out/$1.png"
  echo "wrote docs/$1.png"
}

finish() {
  kill -KILL "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
}

if [ "$debugger" = 0 ]; then
  # Zoom 3, every kind of event drawn, at the default speed.
  run_kraum -b -r 1 -F 4000 -v 134 warriors/paper.red warriors/twin.red
  sleep 4
  take screenshot-battle
  finish
else
  # Stopped in the debugger at the first instruction: 300 instructions run
  # silently, then the simulator state and a few cells around the next one.
  run_kraum -b -r 1 -F 4000 -e warriors/paper.red warriors/twin.red
  sleep 1
  for command in "skip 300" "registers" "l -1,+2"; do
    xdotool type --delay 20 "$command"
    # Held a moment: a press and release within one event pump may start
    # sdl12-compat's key repeat.
    xdotool keydown Return
    sleep 0.1
    xdotool keyup Return
    sleep 0.5
  done
  take screenshot-debugger
  finish
fi
