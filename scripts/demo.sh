#!/usr/bin/env bash
# Sets up what the demo needs (a compiler, CMake and kraum-headless, nothing
# of the tests or the window), then runs a demo battle between two sample
# warriors: 100 rounds of the scanner Lookout against the bomber Pebble.
# Arguments, when given, replace the demo's own command line. Package
# installation and the build show their progress on standard error; the
# battle's output alone goes to standard output.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "Setting up kraum-headless (packages and build; the first time takes a minute or two) ..." >&2
./scripts/setup.sh --demo
if [ $# -eq 0 ]; then
  set -- -r 100 warriors/scanner.red warriors/stone.red
fi
exec ./build/kraum-headless "$@"
