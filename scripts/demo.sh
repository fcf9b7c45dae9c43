#!/usr/bin/env bash
# Sets everything up, then runs a demo battle between two sample warriors.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./build/kraum-headless "$@"
