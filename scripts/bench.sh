#!/usr/bin/env bash
# Installs what the benchmark needs (a compiler, CMake, Google Benchmark and
# git) and builds kraum and the benchmark, and a baseline build of commit
# 559f16a (in a git worktree under build/, unless KRAUM_BASELINE already names
# a kraum-headless binary to compare with), then runs every benchmark with
# repetitions in random interleaving and prints medians, and at the end the
# ratio of baseline to now for each battle and their geometric mean. Extra
# arguments go to the benchmark (for example --benchmark_filter=battle).
# KRAUM_CANDIDATE may name another kraum-headless to measure as "now", such
# as the one scripts/pgo.sh builds. One whole run is noisy on a shared
# machine: eleven repetitions keep the medians steady.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh --bench
if [ -z "${KRAUM_BASELINE:-}" ]; then
  base=build/baseline
  [ -d "$base" ] || git worktree add --detach "$base" 559f16a
  cmake -S "$base" -B "$base/build" -DCMAKE_BUILD_TYPE=Release -DKRAUM_TESTS=OFF \
    -DKRAUM_BENCH=OFF >/dev/null
  echo "Building the baseline kraum-headless ..." >&2
  cmake --build "$base/build" -j2 --target kraum-headless >&2
  KRAUM_BASELINE=$PWD/$base/build/kraum-headless
  export KRAUM_BASELINE
fi

results=$(mktemp)
trap 'rm -f "$results"' EXIT
# Debian builds Google Benchmark with its assertions on, and the library says
# so before every run. It only schedules the runs and reports here: the
# battles are whole kraum-headless processes timed by the kernel, and the
# in-process timings are long beside the library's per-iteration checks.
./build/bench/kraum_bench --benchmark_repetitions=11 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_out="$results" \
  --benchmark_out_format=csv "$@" 2>&1 | grep -v 'Library was built as DEBUG'
echo "(Debian's Google Benchmark library is built with assertions on; they do not touch these" \
  "timings, which are of whole processes or far longer than the library's checks.)"

# Medians of the battles' CPU time, baseline against now.
awk -F, '
  $1 ~ /^"battle\/.*\/manual_time_median"$/ {
    name = $1; gsub(/"/, "", name)
    split(name, part, "/")
    time[part[2], part[3]] = $3; unit = $5
    if (!(part[2] in seen)) { seen[part[2]] = 1; order[++count] = part[2] }
  }
  END {
    if (count == 0) exit
    print ""
    print "Speed-up per battle, baseline -> now (medians of one thread'\''s CPU time):"
    for (i = 1; i <= count; ++i) {
      b = time[order[i], "baseline"]; n = time[order[i], "now"]
      if (b == "" || n == "" || n == 0) continue
      printf "  %-28s %9.2f %s -> %9.2f %s  %5.2f\n", order[i], b, unit, n, unit, b / n
      log_sum += log(b / n); ratios++
    }
    if (ratios > 0) printf "  %-28s %32s  %5.2f\n", "geometric mean", "", exp(log_sum / ratios)
  }' "$results"
