#!/usr/bin/env bash
# End-to-end tests of the window programs: each case starts its own virtual X
# server, runs kraum or kraum-cb on sample warriors, presses real keys and
# checks colours in real screenshots.
#
#   window_test.sh CASE KRAUM KRAUM_CB SOURCE_DIR
#
# Colours, not whole images, are compared, so that font and layout details
# may change. Exit status 0 passes; anything else fails with a message.
set -uo pipefail

case_name=$1
kraum=$(realpath "$2")
kraum_cb=$(realpath "$3")
source_dir=$(cd "$4" && pwd)
warriors=$source_dir/warriors

work=$(mktemp -d)
xvfb_pid=""
program_pid=""

cleanup() {
  # A test that failed may leave the program in its key wait: kill it.
  if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
    kill -KILL "$program_pid" 2>/dev/null
    wait "$program_pid" 2>/dev/null
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
  echo "FAIL ($case_name): $*" >&2
  if [ -s "$work/err" ]; then
    echo "--- program stderr:" >&2
    head -c 2000 "$work/err" >&2
  fi
  exit 1
}

# Starts a virtual X server on a display number it picks itself.
source "$source_dir/scripts/virtual_x.sh"
start_x() {
  start_virtual_x "$work" "$work/xvfb.log" || fail "Xvfb did not start"
}

# Runs a window program in the background with the given arguments. On a
# heavily loaded machine the program's first connection to the fresh server
# has been seen to fail; one more try after a pause tells that apart from a
# real failure.
start_program() {
  local program=$1
  shift
  for attempt in 1 2; do
    (cd "$work" && exec "$program" "$@") >"$work/out" 2>"$work/err" &
    program_pid=$!
    [ "$attempt" = 2 ] && return 0
    sleep 0.3
    kill -0 "$program_pid" 2>/dev/null && return 0
    wait "$program_pid"
    grep -q '^Error: Failed to initialise SDL' "$work/err" || return 0
    sleep 1
  done
}

# Waits for the window and reads its position and size into WX, WY, WW, WH.
wait_for_window() {
  window=""
  for _ in $(seq 150); do
    window=$(xdotool search --name '^kRAUM$' 2>/dev/null | head -n1)
    [ -n "$window" ] && break
    kill -0 "$program_pid" 2>/dev/null || fail "program ended before its window showed"
    sleep 0.1
  done
  [ -n "$window" ] || fail "no window named kRAUM"
  xdotool windowfocus --sync "$window" 2>/dev/null
  read_geometry
}

read_geometry() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$window")"
  WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
}

# Lets the program draw, then takes a screenshot of its window into $work/$1.png.
shot() {
  sleep "${2:-0.4}"
  read_geometry
  import -window root "$work/root.png" || fail "screenshot failed"
  convert "$work/root.png" -crop "${WW}x${WH}+${WX}+${WY}" +repage "$work/$1.png"
}

# Pixels of colour (#RRGGBB) in image, optionally within region WxH+X+Y.
count() {
  local image=$work/$1.png colour=$2 region=${3:-}
  local crop=()
  [ -n "$region" ] && crop=(-crop "$region" +repage)
  convert "$image" "${crop[@]}" -fill black +opaque "$colour" -fill white -opaque "$colour" \
    -format '%[fx:round(mean*w*h)]' info: 2>/dev/null
}

# Bounding box of colour in image as "x y w h"; empty when absent.
bbox() {
  local box
  box=$(convert "$work/$1.png" -fill black +opaque "$2" -format '%@' info: 2>/dev/null)
  [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 0
  [ "${BASH_REMATCH[1]}" = 0 ] && return 0
  # A black image trims to a 1x1 box of black: check the colour is there.
  [ "$(count "$1" "$2")" -gt 0 ] || return 0
  echo "${BASH_REMATCH[3]} ${BASH_REMATCH[4]} ${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
}

press() { xdotool key --delay 30 "$@"; }

# Takes screenshot name again until the check (a command) passes, for up to
# about 5 s: a loaded machine may take a while to handle a key.
eventually() {
  local name=$1
  shift
  for _ in $(seq 12); do
    shot "$name"
    "$@" && return 0
  done
  return 1
}

# Checks: pixels of a colour in a region of a screenshot equal, or exceed, n.
has_exactly() { [ "$(count "$1" "$2" "$3")" = "$4" ]; }
has_more() { [ "$(count "$1" "$2" "$3")" -gt "$4" ]; }
# No warrior colour in the region.
has_no_cells() { has_exactly "$1" "$GREEN" "$2" 0 && has_exactly "$1" "$RED" "$2" 0; }
has_cells() { ! has_no_cells "$1" "$2"; }

# Left edge of colour in a region of a screenshot; empty when absent.
left_edge() {
  convert "$work/$1.png" -crop "$3" +repage "$work/crop.png"
  local box
  box=$(bbox crop "$2")
  [ -n "$box" ] && echo "${box%% *}"
}

# Waits up to 10 s for the program to end and checks its status.
expect_exit() {
  local expected=$1 status
  for _ in $(seq 100); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$program_pid" 2>/dev/null && fail "program still runs"
  wait "$program_pid"
  status=$?
  program_pid=""
  [ "$status" = "$expected" ] || fail "exit status $status, expected $expected"
}

expect_running() {
  kill -0 "$program_pid" 2>/dev/null || fail "program ended: $*"
}

# The rows of the status bar: where the speed gauge's first colour is.
status_rows() {
  local box
  box=$(bbox "$1" "$2")
  [ -n "$box" ] || fail "no speed gauge in $1"
  read -r _ SY _ SH <<<"$box"
}

# The debugger's panel: a command typed with real key presses. Keys without a
# character (Return, F1) are held for a moment: pressed and released within
# one event pump, sdl12-compat may start its key repeat after the release and
# never stop it.
hold() {
  xdotool keydown "$1"
  sleep 0.1
  xdotool keyup "$1"
}
type_line() {
  xdotool type --delay 20 "$1"
  hold Return
}

# Waits up to about 5 s for a whole line in a file.
wait_for_line() {
  for _ in $(seq 50); do
    grep -qxF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no line \"$2\" in $(basename "$1"): $(head -c 600 "$1" 2>/dev/null)"
}

# Waits until the pointer, which the line input puts on the cell of ".", has
# moved away from the given place, and reads it into PX, PY.
wait_for_pointer() {
  local X Y SCREEN WINDOW
  for _ in $(seq 50); do
    eval "$(xdotool getmouselocation --shell)"
    if [ "$X,$Y" != "$1" ]; then
      PX=$X PY=$Y
      return 0
    fi
    sleep 0.1
  done
  fail "the pointer stayed at $1"
}

# The text panel below the status bar of screenshot $1.
panel_region() {
  status_rows "$1" "$GAUGE_LOW"
  PANEL_TOP=$((SY + 16))
}

# Classic palette: warriors 1 and 2, their dying colours, gauge and text colours.
GREEN='#00FF00' RED='#FF0000' GAUGE_LOW='#CD0000' GAUGE_HIGH='#FFFF00' WHITE='#FFFFFF'
PANEL_TEXT='#D3D3D3'
long_battle=(-b -r 1000 -c 100000000)

run_case() {
  case "$case_name" in
  battle)
    # Both warriors' cells, the names, the bars and the status bar show.
    start_program "$kraum" "${long_battle[@]}" "$warriors/spiral.red" "$warriors/imp.red"
    wait_for_window
    [ "$WW" = 640 ] && [ "$WH" = 480 ] || fail "window is ${WW}x${WH}, not 640x480"
    shot battle 1
    status_rows battle "$GAUGE_LOW"
    local top="${WW}x$((SY - 1))+0+0"
    eventually battle has_more battle "$GREEN" "$top" 50 || fail "no cells of warrior 1"
    eventually battle has_more battle "$RED" "$top" 50 || fail "no cells of warrior 2"
    # Names panel: the top 17 rows hold text in both warriors' colours.
    [ "$(count battle "$GREEN" "${WW}x17+0+0")" -gt 10 ] || fail "no name of warrior 1"
    [ "$(count battle "$RED" "${WW}x17+0+0")" -gt 10 ] || fail "no name of warrior 2"
    # Cycle bar below the names: the cycle line and both process lines.
    [ "$(count battle "$WHITE" "${WW}x11+0+17")" -gt 100 ] || fail "no cycle line"
    [ "$(count battle "$GREEN" "${WW}x11+0+17")" -gt 0 ] || fail "no process line of warrior 1"
    [ "$(count battle "$RED" "${WW}x11+0+17")" -gt 0 ] || fail "no process line of warrior 2"
    # Status bar at speed 1: eight boxes of the first gauge colour, one of the second.
    [ "$(count battle "$GAUGE_LOW" "${WW}x16+0+${SY}")" -ge $((8 * 128)) ] || fail "gauge"
    [ "$(count battle "$GAUGE_HIGH" "${WW}x16+0+${SY}")" = 128 ] || fail "second gauge group"
    [ "$(count battle "$WHITE" "${WW}x16+0+${SY}")" -gt 100 ] || fail "no status text"
    press q x
    ;;
  keys)
    start_program "$kraum" "${long_battle[@]}" "$warriors/spiral.red" "$warriors/imp.red"
    wait_for_window
    shot before
    status_rows before "$GAUGE_LOW"
    local status="${WW}x16+0+${SY}" view="${WW}x$((SY - 30))+0+29"
    # The highlighted display level, right of the gauge.
    local levels="$((WW - 100))x16+100+${SY}" level3
    level3=$(left_edge before "$GAUGE_LOW" "$levels")
    [ -n "$level3" ] || fail "no highlighted level"
    # < and > move the speed gauge by one box each.
    press less less
    eventually faster has_exactly faster "$GAUGE_HIGH" "$status" $((3 * 128)) ||
      fail "< did not speed up"
    press greater
    eventually slower has_exactly slower "$GAUGE_HIGH" "$status" $((2 * 128)) ||
      fail "> did not slow down"
    # 0 stops drawing and space clears the view: no warrior colour is left,
    # and the highlight moves left from 3 to 0.
    press 0 space
    eventually cleared has_no_cells cleared "$view" || fail "view not cleared at level 0"
    local level0
    level0=$(left_edge cleared "$GAUGE_LOW" "$levels")
    [ -n "$level0" ] && [ "$level0" -lt "$level3" ] || fail "level 0 not highlighted"
    sleep 0.5
    shot still
    has_no_cells still "$view" || fail "level 0 draws cells"
    # Level 1 draws executions again, and so does level 4 after a clear.
    press 1
    eventually level1 has_cells level1 "$view" || fail "level 1 draws nothing"
    press c 4
    eventually level4 has_cells level4 "$view" || fail "level 4 draws nothing"
    press q x
    ;;
  quit)
    # q shows "Press any key .." in the text panel; a further key ends with status 4.
    start_program "$kraum" "${long_battle[@]}" "$warriors/spiral.red" "$warriors/imp.red"
    wait_for_window
    shot running
    status_rows running "$GAUGE_LOW"
    local panel="${WW}x$((WH - SY - 16))+0+$((SY + 16))"
    [ "$(count running "$PANEL_TEXT" "$panel")" = 0 ] || fail "text panel not empty"
    press q
    eventually waiting has_more waiting "$PANEL_TEXT" "$panel" 20 || fail "no key prompt"
    expect_running "the key wait ended without a key"
    press x
    expect_exit 4
    ;;
  end)
    # A battle that ends by itself waits for a key, then prints the results.
    start_program "$kraum" -b -r 2 -c 300 "$warriors/spiral.red" "$warriors/imp.red"
    wait_for_window
    sleep 0.5
    expect_running "no key wait at the end"
    press space
    expect_exit 0
    grep -q "scores" "$work/out" || fail "no results"
    ;;
  ctrl-c)
    # Ctrl-C in the window during a battle: the key wait, then status 4 and no results.
    start_program "$kraum" "${long_battle[@]}" "$warriors/spiral.red" "$warriors/imp.red"
    wait_for_window
    press ctrl+c
    sleep 0.3
    expect_running "ctrl-c ended the program without the key wait"
    press space
    expect_exit 4
    grep -q "scores" "$work/out" && fail "results printed after a quit"
    ;;
  resize)
    start_program "$kraum" "${long_battle[@]}" "$warriors/spiral.red" "$warriors/imp.red"
    wait_for_window
    shot small
    local small_view
    small_view=$(bbox small "$WHITE")
    xdotool windowsize "$window" 900 700
    window_is() { [ "$WW" = "$1" ] && [ "$WH" = "$2" ]; }
    eventually large window_is 900 700 || fail "window is ${WW}x${WH} after resize"
    sleep 0.5
    shot large
    [ "$(bbox large "$WHITE")" != "$small_view" ] || fail "no new layout"
    has_cells large "${WW}x$((WH - 29))+0+29" || fail "no cells repainted after the resize"
    # Far too small: the window comes back at the least size the panels need.
    xdotool windowsize "$window" 20 20
    window_fits() { [ "$WW" -ge 204 ] && [ "$WH" -ge 60 ]; }
    sleep 0.5
    eventually tiny window_fits || fail "window ${WW}x${WH} below the panels' minimum"
    expect_running "after a tiny resize"
    press q x
    expect_exit 4
    ;;
  resize-limits)
    # A window far wider or larger than the renderer and a sane amount of
    # memory allow is brought back within them; the battle goes on and its
    # results are printed.
    within_limits() { [ "$WW" -le 8192 ] && [ "$WH" -le 8192 ] && [ $((WW * WH)) -le 4190208 ]; }
    # A window thousands of pixels wide is slow to draw on a loaded machine
    # without graphics hardware: wait up to 20 s for each resize to settle.
    resize_to_limits() {
      local size
      for size in "16384 480" "12000 12000"; do
        xdotool windowsize "$window" $size
        for _ in $(seq 100); do
          sleep 0.2
          expect_running "after a resize to $size"
          read_geometry
          within_limits && break
        done
        within_limits || fail "window ${WW}x${WH} after a resize to $size"
      done
    }
    start_program "$kraum" -v 100 -b -r 3 -f "$warriors/spiral.red" "$warriors/imp.red"
    wait_for_window
    resize_to_limits
    # Keys end the key wait once the battle is over.
    for _ in $(seq 60); do
      kill -0 "$program_pid" 2>/dev/null || break
      press space
      sleep 0.5
    done
    expect_exit 0
    grep -q "^Results: " "$work/out" || fail "no results"
    ;;
  display-lost)
    # When the X server goes away, or drops the window's connection, the
    # program says so, prints the results so far and ends with status 1
    # within the time expect_exit waits.
    start_program "$kraum" "${long_battle[@]}" "$warriors/spiral.red" "$warriors/imp.red"
    wait_for_window
    sleep 0.5
    kill "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
    expect_exit 1
    grep -qx "Error: Lost the connection to the display." "$work/err" || fail "no message"
    grep -q "^Results: " "$work/out" || fail "no results after losing the X server"
    # In the debugger, the connection dropped by the server.
    start_x
    start_program "$kraum" -e "$warriors/spiral.red" "$warriors/imp.red"
    wait_for_window
    xdotool windowkill "$window"
    expect_exit 1
    grep -qx "Error: Lost the connection to the display." "$work/err" || fail "no message"
    grep -q "^Results: 0 0 0$" "$work/out" || fail "no results after losing the connection"
    # SIGTERM ends the program as it ends any other.
    start_program "$kraum" "${long_battle[@]}" "$warriors/spiral.red" "$warriors/imp.red"
    wait_for_window
    kill -TERM "$program_pid"
    expect_exit 143
    ;;
  colour-blind)
    # kraum-cb draws warriors 1 and 2 in its own palette.
    start_program "$kraum_cb" "${long_battle[@]}" "$warriors/spiral.red" "$warriors/imp.red"
    wait_for_window
    shot cb 1
    eventually cb has_more cb '#0072B2' "${WW}x${WH}+0+0" 50 ||
      fail "no cells of warrior 1 in #0072B2"
    eventually cb has_more cb '#E69F00' "${WW}x${WH}+0+0" 50 ||
      fail "no cells of warrior 2 in #E69F00"
    [ "$(count cb "$GREEN")" = 0 ] || fail "classic colours in kraum-cb"
    [ "$(count cb "$RED")" = 0 ] || fail "classic colours in kraum-cb"
    press q x
    expect_exit 4
    ;;
  many)
    # 36 warriors: the cyclic colours, no names panel, and a clean quit.
    local list=()
    for _ in $(seq 36); do list+=("$warriors/imp.red"); done
    start_program "$kraum" "${long_battle[@]}" -d 200 "${list[@]}"
    wait_for_window
    shot many 1
    [ "$(count many '#0000CD')" -gt 0 ] || fail "no warrior in colour 1"
    [ "$(count many '#FFFF00')" -gt 128 ] || fail "no warrior in colour 14"
    press q x
    expect_exit 4
    ;;
  huge)
    # A core far bigger than the window: the window grows as tall as its
    # bounds allow, the battle runs and quits cleanly.
    start_program "$kraum" "${long_battle[@]}" -s 2000000 -d 1000 "$warriors/stone.red" \
      "$warriors/imp.red"
    wait_for_window
    [ "$WH" -gt 6000 ] || fail "window ${WW}x${WH} too small for the core"
    sleep 1
    expect_running "with a huge core"
    press q x
    expect_exit 4
    ;;
  storm)
    # A storm of keys without a battle meaning, and of speed keys, changes
    # settings only; the battle runs on.
    start_program "$kraum" "${long_battle[@]}" "$warriors/spiral.red" "$warriors/imp.red"
    wait_for_window
    xdotool key --delay 1 --repeat 150 less F5 shift Up greater ctrl+Left
    xdotool keydown F6
    sleep 1
    xdotool keyup F6
    shot after
    expect_running "after a storm of keys"
    press q x
    expect_exit 4
    ;;
  cdb-typed)
    # Commands typed into the debugger's panel run, and their output shows
    # there and in a logfile; quit ends with status 4.
    start_program "$kraum" -e "$warriors/imp.red" "$warriors/stone.red"
    wait_for_window
    shot start 0.2
    panel_region start
    local panel="${WW}x$((WH - PANEL_TOP))+0+${PANEL_TOP}" before
    eventually start has_more start "$PANEL_TEXT" "$panel" 20 || fail "no prompt in the panel"
    before=$(count start "$PANEL_TEXT" "$panel")
    type_line "write $work/log"
    type_line "calc 3*4,C=7"
    type_line "echo Hello Panel"
    type_line "l 0"
    type_line "write"
    wait_for_line "$work/log" "Closing logfile"
    wait_for_line "$work/log" "calc 3*4,C=7"
    wait_for_line "$work/log" "12,7"
    wait_for_line "$work/log" "Hello Panel"
    grep -Eq '^00000 +MOV\.I +\$ +0, +\$ +1' "$work/log" || fail "no listed cell in the log"
    eventually typed has_more typed "$PANEL_TEXT" "$panel" $((before + 200)) ||
      fail "typed commands do not show in the panel"
    type_line "quit"
    expect_exit 4
    ;;
  cdb-macros)
    # A special key and a mouse click turn into calls of the macros named
    # after them; the click first sets "." to the clicked cell.
    mkdir "$work/home"
    cat >"$work/home/kraum.mac" <<MACROS
f1=write $work/log~echo key F1~write
mousel=write $work/log~calc .~write
MACROS
    KRAUMHOME=$work/home start_program "$kraum" -e "$warriors/imp.red" "$warriors/stone.red"
    wait_for_window
    hold F1
    wait_for_line "$work/log" "key F1"
    # Where the line input puts the pointer for "." at 1234 and 1235 gives
    # the grid's pitch; a click two cells right of 1234 must hit 1236.
    local X Y SCREEN WINDOW
    eval "$(xdotool getmouselocation --shell)"
    type_line "l 1234"
    wait_for_pointer "$X,$Y"
    local x1234=$PX y1234=$PY
    type_line "l 1235"
    wait_for_pointer "$x1234,$y1234"
    local pitch=$((PX - x1234))
    [ "$pitch" -gt 0 ] && [ "$PY" = "$y1234" ] || fail "cells 1234 and 1235 not side by side"
    xdotool mousemove $((x1234 + 2 * pitch + pitch / 2)) $((y1234 + pitch / 2))
    xdotool mousedown 1
    sleep 0.1
    xdotool mouseup 1
    wait_for_line "$work/log" "1236"
    type_line "quit"
    expect_exit 4
    ;;
  cdb-switch)
    # switch opens a second panel in the right half of the text area; close
    # gives the whole width back to the first one.
    start_program "$kraum" -e "$warriors/imp.red" "$warriors/stone.red"
    wait_for_window
    shot one 0.2
    panel_region one
    local half=$((WW / 2))
    local right="$((WW - half))x$((WH - PANEL_TOP))+${half}+${PANEL_TOP}"
    has_exactly one "$PANEL_TEXT" "$right" 0 || fail "text right of the middle before switch"
    type_line "switch"
    type_line "echo right"
    eventually two has_more two "$PANEL_TEXT" "$right" 100 || fail "no second panel at the right"
    # The right panel starts at the middle: its first text is there.
    [ "$(left_edge two "$PANEL_TEXT" "$right")" -lt 8 ] || fail "second panel not at the middle"
    type_line "close"
    eventually closed has_exactly closed "$PANEL_TEXT" "$right" 0 ||
      fail "the closed panel still shows"
    type_line "echo a line long enough to run past the middle of the window"
    eventually wide has_more wide "$PANEL_TEXT" "$right" 50 ||
      fail "the first panel did not grow to the whole width"
    type_line "quit"
    expect_exit 4
    ;;
  no-display)
    # Without an X server every SDL failure is one fatal message, a line that
    # names kraum-headless, and status 1; nothing of SDL's own comes before it.
    env -u DISPLAY -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR timeout 20 \
      "$kraum" -b "$warriors/imp.red" >"$work/out" 2>"$work/err" </dev/null
    local status=$?
    [ "$status" = 1 ] || fail "exit status $status, expected 1"
    head -1 "$work/err" | grep -Eq '^Error: (Failed to initialise SDL|Couldn.t open display): .*\.$' ||
      fail "unexpected message: $(cat "$work/err")"
    [ "$(sed -n 2p "$work/err")" = "Without a display, kraum-headless plays the same battles." ] ||
      fail "no word of kraum-headless: $(cat "$work/err")"
    [ "$(wc -l <"$work/err")" = 2 ] || fail "more than our message: $(cat "$work/err")"
    return 0
    ;;
  *)
    fail "unknown case"
    ;;
  esac
  if [ -n "$program_pid" ]; then expect_exit 4; fi
}

[ "$case_name" = no-display ] || start_x
run_case
echo "PASS ($case_name)"
