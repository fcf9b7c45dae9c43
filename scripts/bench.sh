#!/usr/bin/env bash
# Builds kraum and the benchmark, and a baseline build of commit 559f16a (in a
# git worktree under build/, unless KRAUM_BASELINE already names a
# kraum-headless binary to compare with), then runs every benchmark with
# repetitions in random interleaving and prints medians. Extra arguments go to
# the benchmark (for example --benchmark_filter=battle). KRAUM_CANDIDATE may
# name another kraum-headless to measure as "now", such as the one
# scripts/pgo.sh builds. One whole run is noisy on a shared machine: eleven
# repetitions keep the medians steady.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2 --target kraum-headless kraum_bench
if [ -z "${KRAUM_BASELINE:-}" ]; then
  base=build/baseline
  [ -d "$base" ] || git worktree add --detach "$base" 559f16a
  cmake -S "$base" -B "$base/build" -DCMAKE_BUILD_TYPE=Release -DKRAUM_TESTS=OFF \
    -DKRAUM_BENCH=OFF >/dev/null
  cmake --build "$base/build" -j2 --target kraum-headless
  KRAUM_BASELINE=$PWD/$base/build/kraum-headless
  export KRAUM_BASELINE
fi
./build/bench/kraum_bench --benchmark_repetitions=11 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true "$@"
