#!/usr/bin/env bash
# Installs the engine library (component dev) into a temporary prefix, builds
# examples/embed against it twice (with its CMake package, and by hand with
# its pkg-config file) and checks that the program counts what kraum-headless
# counts for the same battle.
#   tests/embed_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" --component dev >"$work/log" 2>&1 ||
  fail "installing the dev component failed: $(cat "$work/log")"
[ -f "$prefix/lib/libkraum_engine.a" ] || [ -f "$prefix/lib64/libkraum_engine.a" ] ||
  ls "$prefix"/lib/*/libkraum_engine.a >/dev/null 2>&1 || fail "no static library installed"
[ -f "$prefix/include/kraum/simulator/match.h" ] || fail "no headers installed"
# The library names nothing of the debugger, the display or SDL.
if nm -u "$(find "$prefix" -name libkraum_engine.a)" | grep -E 'cdb_|sdl_|SDL'; then
  fail "the engine library needs the debugger or the display"
fi

# The installed tree, moved away from where it was installed, still works.
mv "$prefix" "$work/moved"
prefix=$work/moved
cmake -S "$source_dir/examples/embed" -B "$work/embed" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release >"$work/log" 2>&1 || fail "configuring the example failed: $(cat "$work/log")"
cmake --build "$work/embed" >"$work/log" 2>&1 || fail "building the example failed: $(cat "$work/log")"
pc_dir=$(dirname "$(find "$prefix" -name kraum.pc)")
# shellcheck disable=SC2046
g++ -o "$work/embed-pc" "$source_dir/examples/embed/main.cpp" \
  $(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags --libs kraum) || fail "the pkg-config build failed"

out=$("$work/embed/embed") || fail "the example failed: $out"
[ "$("$work/embed-pc")" = "$out" ] || fail "the two builds of the example differ"
first=$(echo "$out" | sed -n 1p)
[[ $first =~ ^Bomber:\ ([0-9]+)\ won,\ ([0-9]+)\ lost,\ ([0-9]+)\ tied$ ]] || fail "unexpected output: $out"
counts="${BASH_REMATCH[1]} ${BASH_REMATCH[2]} ${BASH_REMATCH[3]}"
# The same battle on the command line.
printf ';name Bomber\n  add #4, 3\n  mov 2, @2\n  jmp -2\n  dat #0, #0\n' >"$work/bomber.red"
printf ';name Runner\n  mov 0, 1\n' >"$work/runner.red"
expected=$("$build/kraum-headless" -b -r 100 -F 4000 "$work/bomber.red" "$work/runner.red" |
  sed -n 's/^Results: //p')
[ "$counts" = "$expected" ] || fail "the example counts $counts, kraum-headless $expected"
echo "embed: $out"
