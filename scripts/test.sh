#!/usr/bin/env bash
# Sets everything up, then runs the whole test suite: once on the normal
# build, once more under AddressSanitizer and UndefinedBehaviorSanitizer.
# Arguments go to the CMake configure step of the normal build.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh "$@"
(cd build && ctest --output-on-failure -j "$(nproc)")
./scripts/sanitize.sh
