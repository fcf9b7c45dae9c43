#!/usr/bin/env bash
# kraum-hill's figures, measured side by side on this machine:
#   1. one thread: kraum-hill -r 250 on the sample warriors against the same
#      pairs played one by one by KRAUM_THREADS=1 kraum-headless (the replay
#      commands kraum-hill prints), runs interleaved, medians and ratio;
#   2. all threads: kraum-hill against the machine's ceiling, the same pairs
#      split between as many side-by-side one-thread kraum-headless loops as
#      there are processors;
#   3. a 100-warrior round robin at 250 rounds per pair (the sample and
#      benchmark warriors, the .red files of CORPUS_DIR when given, and
#      generated variants up to 100): alone on all threads, then as two
#      --shard processes side by side and a merge (checked equal), with the
#      peak memory of each (GNU time).
#
#   bench/hill_bench.sh [CORPUS_DIR]      (RUNS=5 repetitions for 1 and 2)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2 --target kraum-headless kraum-hill >/dev/null
hill=$PWD/build/kraum-hill
headless=$PWD/build/kraum-headless
runs=${RUNS:-5}
cores=$(nproc)
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

# The replay commands of the sample hill, run by kraum-headless, whole and in
# one slice per core (pair k goes to slice k mod cores).
"$hill" -r 250 --replay warriors >"$T/pairs"
sed "s|^kraum-headless |KRAUM_THREADS=1 $headless |; s|\$| >/dev/null|" "$T/pairs" >"$T/all.sh"
for ((c = 0; c < cores; c++)); do
  awk -v c="$c" -v n="$cores" 'NR % n == c' "$T/all.sh" >"$T/slice$c.sh"
done
ceiling() {
  for ((c = 0; c < cores; c++)); do sh "$T/slice$c.sh" & done
  wait
}

seconds() { # command... -> wall seconds
  local start=$EPOCHREALTIME
  "$@"
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$T/h1" ; : >"$T/k1"; : >"$T/hn"; : >"$T/kn"
for ((r = 0; r < runs; r++)); do
  seconds env KRAUM_THREADS=1 "$hill" -r 250 warriors >/dev/null >>"$T/h1"
  seconds sh "$T/all.sh" >>"$T/k1"
  seconds "$hill" -r 250 warriors >/dev/null >>"$T/hn"
  seconds ceiling >>"$T/kn"
done
h1=$(median <"$T/h1"); k1=$(median <"$T/k1"); hn=$(median <"$T/hn"); kn=$(median <"$T/kn")
pairs=$(wc -l <"$T/pairs")
echo "sample hill, $pairs pairs, 250 rounds, medians of $runs interleaved runs (wall seconds):"
printf '  one thread:  kraum-hill %.2f, kraum-headless one by one %.2f, ratio %s\n' \
  "$h1" "$k1" "$(ratio "$h1" "$k1")"
printf '  %d threads:   kraum-hill %.2f, %d side-by-side one-thread loops %.2f, ratio %s\n' \
  "$cores" "$hn" "$cores" "$kn" "$(ratio "$hn" "$kn")"

# The 100-warrior hill.
mkdir "$T/hill"
cp warriors/*.red bench/warriors/*.red "$T/hill/"
if [ $# -ge 1 ]; then
  for f in "$1"/*.red; do cp "$f" "$T/hill/corpus-$(basename "$f")"; done
fi
# Variants: a distinct DAT added before the END line (or at the end).
k=1
for f in warriors/*.red bench/warriors/*.red ${1:+"$1"/*.red}; do
  [ "$(ls "$T/hill" | wc -l)" -ge 100 ] && break
  awk -v k="$k" 'toupper($1) == "END" && !done { print "        DAT.F #" k ", #" k; done = 1 }
                 { print } END { if (!done) print "        DAT.F #" k ", #" k }' "$f" \
    >"$T/hill/variant$k-$(basename "$f")"
  k=$((k + 1))
done
count=$(ls "$T/hill" | wc -l)
gnu_time() { /usr/bin/time -f '%e s wall, %U s user, %M KiB peak' "$@"; }
echo "round robin of $count warriors, 250 rounds per pair:"
echo -n "  alone, $cores threads: "
gnu_time "$hill" -r 250 "$T/hill" 2>&1 >"$T/whole.out" | tail -n 1
echo -n "  two --shard processes side by side, one thread each: "
gnu_time sh -c "KRAUM_THREADS=1 $hill -r 250 --shard 1/2 --results $T/p1 $T/hill &
                KRAUM_THREADS=1 $hill -r 250 --shard 2/2 --results $T/p2 $T/hill; wait" 2>&1 | tail -n 1
"$hill" merge "$T/p1" "$T/p2" | cmp - "$T/whole.out" && echo "  merged output equals the whole run's"
