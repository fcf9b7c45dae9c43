#!/usr/bin/env bash
# Takes the pictures of the README and the user guide from real runs of kraum
# under a virtual X server, one per window feature the guide explains.
#
#   scripts/screenshots.sh [build-dir] [picture ...]
#
# Pictures: battle, core, level0, debugger, panels, macros (all when none is
# named). They go to docs/screenshot-NAME.png. Needs Xvfb, xdotool and
# ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
shift || true
pictures=("$@")
[ ${#pictures[@]} -gt 0 ] || pictures=(battle core level0 debugger panels macros)
kraum=$(realpath "$build/kraum")
source_dir=$(pwd)
out=$source_dir/docs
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

# Starts kraum with the given arguments, from an empty directory so that only
# KRAUMHOME can give it a macro file, and waits for its window.
run_kraum() {
  (cd "$work" && exec "$kraum" "$@" >"$work/out" 2>"$work/err") &
  program_pid=$!
  window=$(xdotool search --sync --name '^kRAUM$' | head -n1)
  xdotool windowfocus --sync "$window"
}

# Saves the window's picture as docs/screenshot-$1.png.
take() {
  import -window "$window" "$out/screenshot-$1.png"
  echo "wrote docs/screenshot-$1.png"
}

finish() {
  kill -KILL "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
}

# A key held a moment: a press and release within one event pump may start
# sdl12-compat's key repeat.
hold() {
  xdotool keydown "$1"
  sleep 0.1
  xdotool keyup "$1"
}

# Types a debugger command and gives the window time to show its output.
command_line() {
  xdotool type --delay 20 "$1"
  hold Return
  sleep 0.5
}

warriors=$source_dir/warriors
for picture in "${pictures[@]}"; do
  case $picture in
    battle)
      # Zoom 3, every kind of event drawn, at the default speed.
      run_kraum -b -r 1 -F 4000 -v 134 "$warriors/paper.red" "$warriors/twin.red"
      sleep 4
      take battle
      ;;
    core)
      # The default zoom and level; four warriors in their colours.
      run_kraum -b -r 1 -F 4000 -v 103 "$warriors/paper.red" "$warriors/twin.red" \
        "$warriors/scanner.red" "$warriors/spiral.red"
      sleep 5
      take core
      ;;
    level0)
      # Display level 0, chosen with its key, after clearing the view; enough
      # rounds that the battle, at full speed now, is still on for the picture.
      run_kraum -b -r 100000 -F 4000 -v 134 "$warriors/paper.red" "$warriors/twin.red"
      sleep 2
      hold 0
      hold c
      sleep 2
      take level0
      ;;
    debugger)
      # Stopped in the debugger at the first instruction: 300 instructions run
      # silently, then the simulator state and a few cells around the next one.
      run_kraum -b -r 1 -F 4000 -e "$warriors/paper.red" "$warriors/twin.red"
      sleep 1
      for command in "skip 300" "registers" "l -1,+2"; do command_line "$command"; done
      take debugger
      ;;
    panels)
      # A second panel beside the first, each with its own listing.
      run_kraum -b -r 1 -F 4000 -e "$warriors/paper.red" "$warriors/twin.red"
      sleep 1
      for command in "skip 500" "l pc1-2,pc1+3" "switch" "l pc2-2,pc2+3"; do
        command_line "$command"
      done
      take panels
      ;;
    macros)
      # The sample macros: the middle button sets a trace mark on the stone's
      # MOV at 4002 (listing a cell moves the pointer onto it), F2 runs there.
      KRAUMHOME=$source_dir/examples run_kraum -b -r 1 -F 4000 -e -v 134 \
        "$warriors/paper.red" "$warriors/stone.red"
      sleep 1
      command_line "skip 600"
      command_line "l 4002"
      xdotool mousedown 2
      sleep 0.1
      xdotool mouseup 2
      sleep 0.5
      hold F2
      sleep 1
      take macros
      ;;
    *)
      echo "unknown picture: $picture" >&2
      exit 2
      ;;
  esac
  finish
done
