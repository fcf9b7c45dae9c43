#!/usr/bin/env bash
# Times whole runs of the window program against the headless one on the
# same battles, under a virtual X server:
#   - kraum at display level 0 (-v 100) against kraum-headless;
#   - kraum at display level 3, speed level 1 (-v 103), per round, as a ratio.
#
#   bench/window_bench.sh [build-dir] [runs]
#
# Reports the median CPU time (user + system) of runs runs (default 5). A key
# is pressed every 50 ms so that the window's final key wait ends at once;
# keys without a battle meaning do nothing during the battle.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-5}
headless=$(realpath "$build/kraum-headless")
kraum=$(realpath "$build/kraum")

work=$(mktemp -d)
xvfb_pid=""
keys_pid=""
cleanup() {
  [ -n "$keys_pid" ] && kill "$keys_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

source scripts/virtual_x.sh
if ! start_virtual_x "$work"; then
  echo "Xvfb did not start" >&2
  exit 1
fi
(while sleep 0.05; do xdotool key shift 2>/dev/null || true; done) &
keys_pid=$!

# Median CPU seconds of runs runs of the command.
cpu_median() {
  local times=()
  for _ in $(seq "$runs"); do
    /usr/bin/time -f '%U %S' -o "$work/time" "$@" >/dev/null 2>&1 </dev/null || true
    times+=("$(awk '{printf "%.3f", $1 + $2}' "$work/time")")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'
}

# Rounds chosen so that each battle takes about a second in kraum-headless;
# the window's start (about 0.15 s of CPU) is printed apart.
battles=("200 warriors/spiral.red warriors/paper.red"
         "3000 warriors/stone.red warriors/scanner.red"
         "1000 warriors/clear.red warriors/twin.red")
watched_rounds=2   # at display level 3

start=$(cpu_median "$kraum" -b -r 1 -c 1 warriors/imp.red)
echo "window start and key wait: ${start}s of CPU"
printf '%-28s %6s %10s %12s %7s %14s %8s\n' battle rounds headless "kraum -v 100" ratio \
  "-v 103 /round" ratio
for battle in "${battles[@]}"; do
  # shellcheck disable=SC2086
  set -- $battle
  rounds=$1
  shift
  h=$(cpu_median "$headless" -b -r "$rounds" -F 4000 "$@")
  k0=$(cpu_median "$kraum" -b -r "$rounds" -F 4000 -v 100 "$@")
  k3=$(cpu_median "$kraum" -b -r "$watched_rounds" -F 4000 -v 103 "$@")
  awk -v name="$(basename "$1") vs $(basename "$2")" -v h="$h" -v k0="$k0" -v k3="$k3" \
      -v r="$rounds" -v w="$watched_rounds" 'BEGIN {
    per_round = k3 / w; base = h / r;
    printf "%-28s %6d %9.3fs %11.3fs %7.2f %13.3fs %8.0f\n", name, r, h, k0, k0 / h, per_round,
           per_round / base
  }'
done
