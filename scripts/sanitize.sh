#!/usr/bin/env bash
# Builds kraum-headless and the unit tests with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-sanitize/ and runs the unit and
# end-to-end tests there (the window tests stay on the normal build). Any
# report ends the program that made it, so the test fails.
# Arguments go to ctest (for example -R Assembler).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKRAUM_SANITIZE=ON \
  -DKRAUM_BENCH=OFF >/dev/null
cmake --build build-sanitize -j "$(nproc)" --target kraum-headless kraum-hill unit_tests

# Allocations that cannot be had return null (as without the sanitizer), so the
# out-of-memory paths run; tests that cap the address space skip themselves.
export ASAN_OPTIONS="allocator_may_return_null=1:detect_leaks=1:abort_on_error=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
cd build-sanitize
ctest --output-on-failure -j "$(nproc)" -L unit "$@"
