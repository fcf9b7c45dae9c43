#!/usr/bin/env bash
# Sets everything up, then runs a demo battle between two sample warriors:
# 100 rounds of the scanner Lookout against the bomber Pebble. Arguments, when
# given, replace the demo's own command line.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "Setting up kraum (packages and build; the first time takes a few minutes) ..." >&2
log=$(mktemp)
if ! ./scripts/setup.sh >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
rm -f "$log"
if [ $# -eq 0 ]; then
  set -- -r 100 warriors/scanner.red warriors/stone.red
fi
exec ./build/kraum-headless "$@"
