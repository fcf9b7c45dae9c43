#!/usr/bin/env bash
# Builds a profile-guided kraum-headless for machines that play many battles
# (hill servers, evolvers): an instrumented build plays training battles of
# the sample and benchmark warriors, and the compiler then lays the engine out
# by what it saw. The result is build-pgo/kraum-headless; the normal build is
# left alone. Needs g++ and cmake (scripts/setup.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-pgo
profile=$PWD/$build/profile
rm -rf "$profile"
mkdir -p "$profile"

configure() {
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKRAUM_TESTS=OFF -DKRAUM_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$1" >/dev/null
  cmake --build "$build" -j2 --target kraum-headless >/dev/null
}

echo "pgo: building the instrumented program" >&2
configure "-fprofile-generate -fprofile-dir=$profile -fprofile-update=single"

echo "pgo: playing the training battles" >&2
program=$build/kraum-headless
w=warriors
b=bench/warriors
export KRAUM_THREADS=1
{
  $program -b -r 100 $w/clear.red $w/paper.red
  $program -b -r 200 $w/scanner.red $w/stone.red
  $program -b -r 50 $w/twin.red $w/vampire.red $w/abacus.red
  $program -b -r 100 $b/bigpaper.red $b/bigscan.red
  $program -b -r 300 $b/bigstone.red $b/bigscan.red
  $program -b -r 30 $b/bigpaper.red $b/bigscan.red $b/bigstone.red $w/spiral.red $w/quartet.red
} >/dev/null

echo "pgo: building the optimised program" >&2
configure "-fprofile-use -fprofile-dir=$profile -fprofile-partial-training -Wno-missing-profile"
echo "pgo: $build/kraum-headless is ready" >&2
