#!/usr/bin/env bash
# Sets everything up, then runs the whole test suite: once on the normal
# build, once more under AddressSanitizer and UndefinedBehaviorSanitizer.
# Arguments go to the CMake configure step of the normal build.
#
# Each stage says on standard error when it fails. A failing test suite does
# not stop the sanitizer stage; the script ends with status 1 and the list of
# the stages that failed. Without a build there is nothing to test, so a
# failing setup ends it at once.
set -uo pipefail
cd "$(dirname "$0")/.."

failed=()
stage() {
  local name=$1
  shift
  echo "test.sh: stage \"$name\" ..." >&2
  "$@"
  local status=$?
  if [ $status -ne 0 ]; then
    echo "test.sh: stage \"$name\" failed (status $status)" >&2
    failed+=("$name")
  fi
  return $status
}

stage "setup and build (scripts/setup.sh)" ./scripts/setup.sh "$@" || exit 1
stage "tests (ctest in build/)" bash -c 'cd build && ctest --output-on-failure -j "$(nproc)"'
stage "sanitizer build and tests (scripts/sanitize.sh)" ./scripts/sanitize.sh
if [ ${#failed[@]} -gt 0 ]; then
  echo "test.sh: failed stages:$(printf ' "%s"' "${failed[@]}")" >&2
  exit 1
fi
echo "test.sh: every stage passed" >&2
