#!/usr/bin/env bash
# Sets everything up, then runs the whole test suite. Arguments go to the
# CMake configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh "$@"
cd build
ctest --output-on-failure -j "$(nproc)"
