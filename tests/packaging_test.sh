#!/usr/bin/env bash
# Tests of what reaches a user's system: the install rules, the manual page,
# the bash completion, a build without SDL and the Debian package.
#
#   packaging_test.sh CASE BUILD_DIR SOURCE_DIR [COMPILER_LAUNCHER]
#
# Cases: install, bad-prefix, manpage, completion, no-window, lintian, deb.
# "deb" installs the package into the running system with apt-get, so it
# runs only as root with KRAUM_SYSTEM_TESTS=1 (CI sets it) and is skipped
# (status 77) otherwise. Exit status 0 passes; anything else fails.
set -uo pipefail

case_name=$1
build=$(cd "$2" && pwd)
source_dir=$(cd "$3" && pwd)
launcher=${4:-}
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT

fail() {
  echo "FAIL ($case_name): $*" >&2
  exit 1
}
skip() {
  echo "SKIP ($case_name): $*"
  exit 77
}

window_built() { [ -x "$build/kraum" ]; }

# The programs' options as their own usage screen lists them, plus the hidden
# -Q and the long options.
usage_options() {
  "$build/kraum-headless" --help | sed -n '/^Options:/,/^$/p' |
    grep -oE '(^| )-[^ ] [#$ ] ' | awk '{print $1}'
  printf '%s\n' -Q --help --version
}

# The files every install has, relative to the prefix.
expected_files() {
  printf '%s\n' bin/kraum-headless share/man/man1/kraum.1.gz share/man/man1/kraum-headless.1.gz \
    share/man/man1/kraum-hill.1.gz \
    share/bash-completion/completions/kraum share/bash-completion/completions/kraum-headless \
    share/doc/kraum/README.md share/doc/kraum/LICENSE share/doc/kraum/font_license.txt \
    share/doc/kraum/copyright share/doc/kraum/changelog.gz
  if window_built; then
    printf '%s\n' bin/kraum bin/kraum-cb share/man/man1/kraum-cb.1.gz \
      share/bash-completion/completions/kraum-cb
  fi
  echo bin/kraum-hill
  # The Python module, when it was built, in Debian's folder for a local prefix.
  for module in "$build"/python/kraum/_kraum*.so; do
    [ -e "$module" ] || continue
    local dir
    dir=lib/$(python3 -c 'import sys; print("python%d.%d" % sys.version_info[:2])')/dist-packages/kraum
    printf '%s\n' "$dir/__init__.py" "$dir/${module##*/}"
  done
  for w in "$source_dir"/warriors/*.red; do echo "share/kraum/warriors/${w##*/}"; done
  [ -f "$source_dir/examples/kraum.mac" ] && echo share/kraum/kraum.mac
  [ -f "$source_dir/docs/guide.md" ] && echo share/doc/kraum/guide.md
  return 0
}

# Plays a battle of the installed sample warriors with the installed program.
check_installed_battle() {
  local bin=$1 share=$2
  local out
  out=$("$bin/kraum-headless" -r 10 -b -F 4000 "$share/kraum/warriors/imp.red" \
    "$share/kraum/warriors/stone.red") || fail "installed kraum-headless failed"
  echo "$out" | grep -q '^Results: [0-9]* [0-9]* [0-9]*$' || fail "no results: $out"
}

case $case_name in
  install)
    prefix=$work/prefix
    cmake --install "$build" --prefix "$prefix" >"$work/log" 2>&1 ||
      fail "cmake --install failed: $(cat "$work/log")"
    (cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort) >"$work/found"
    expected_files | sort >"$work/expected"
    # Besides the guide the documents may hold others and pictures; everything
    # else must be expected.
    extra=$(comm -13 "$work/expected" "$work/found" | grep -Ev '^share/doc/kraum/.*\.(md|png)$')
    missing=$(comm -23 "$work/expected" "$work/found")
    [ -z "$missing" ] || fail "missing from the install: $missing"
    [ -z "$extra" ] || fail "unexpected in the install: $extra"
    for link in kraum-headless.1.gz kraum-cb.1.gz; do
      [ -e "$prefix/share/man/man1/$link" ] || continue
      [ "$(readlink "$prefix/share/man/man1/$link")" = kraum.1.gz ] || fail "$link is no link"
    done
    # Nothing installed points back into the build or source tree.
    if grep -rlF -e "$build" -e "$source_dir" "$prefix" >"$work/refs"; then
      fail "refers to the build tree: $(cat "$work/refs")"
    fi
    # The installed program runs from elsewhere, with the installed warriors.
    mv "$prefix" "$work/moved"
    check_installed_battle "$work/moved/bin" "$work/moved/share"
    MANWIDTH=80 man -l "$work/moved/share/man/man1/kraum-headless.1.gz" 2>&1 |
      grep -q 'kraum-headless - Redcode' || fail "the installed page does not render"
    # bash-completion finds the installed completion by the command's name.
    [ -f /usr/share/bash-completion/bash_completion ] || fail "bash-completion is not installed"
    answer=$(XDG_DATA_DIRS=$work/moved/share bash -c '
      source /usr/share/bash-completion/bash_completion
      _completion_loader kraum-headless
      complete -p kraum-headless') || fail "completion not loaded"
    [ "$answer" = "complete -F _kraum kraum-headless" ] || fail "completion: $answer"
    ;;

  bad-prefix)
    # A prefix that cannot be written ends with cmake's own error.
    touch "$work/file"
    prefixes=("$work/file/prefix")
    if [ "$(id -u)" -ne 0 ]; then
      mkdir "$work/locked" && chmod 555 "$work/locked"
      prefixes+=("$work/locked/prefix")
    fi
    for prefix in "${prefixes[@]}"; do
      if cmake --install "$build" --prefix "$prefix" >"$work/log" 2>&1; then
        fail "install into $prefix succeeded"
      fi
      grep -q 'CMake Error' "$work/log" || fail "no CMake error: $(cat "$work/log")"
    done
    ;;

  manpage)
    page=$source_dir/docs/kraum.1
    # groff's warnings (and man's) go to standard error: any is a failure.
    MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >"$work/page" 2>"$work/warnings"
    [ -s "$work/warnings" ] && fail "warnings: $(cat "$work/warnings")"
    [ -s "$work/page" ] || fail "nothing rendered"
    # Every option of the usage screen has its entry: a line that starts
    # with it in the rendered page.
    options=$(usage_options)
    [ "$(echo "$options" | wc -l)" -ge 20 ] || fail "usage screen not understood: $options"
    for option in $options; do
      grep -qE "^ +$(printf '%s' "$option" | sed 's/[][\\.*^$@=]/\\&/g')( |$)" "$work/page" ||
        fail "option $option is not documented"
    done
    # Every exit status and query code of the page's tables.
    for status in 0 1 2 3 4 5 -2 1000 1001 1002 1003 2000; do
      grep -qE "^ +$status( |$)" "$work/page" || fail "status $status is not documented"
    done
    # The page names the version the programs report.
    version=$("$build/kraum-headless" --version | awk '{print $2}')
    grep -q "kraum $version" "$work/page" || fail "the page is not of version $version"
    # kraum-hill's page: no warning, every option of its usage screen, its
    # exit statuses and the version.
    hill_page=$source_dir/docs/kraum-hill.1
    MANWIDTH=80 man --warnings -E UTF-8 -l "$hill_page" >"$work/hill-page" 2>"$work/warnings"
    [ -s "$work/warnings" ] && fail "kraum-hill page warnings: $(cat "$work/warnings")"
    hill_options=$("$build/kraum-hill" --help | grep -oE '(^| )-[-a-zA-Z=8]+' | awk '{print $1}' | sort -u)
    [ "$(echo "$hill_options" | wc -l)" -ge 20 ] || fail "kraum-hill usage not understood: $hill_options"
    for option in $hill_options; do
      grep -qE "^ +([-a-z, ]+ )?$(printf '%s' "$option" | sed 's/[][\\.*^$@=]/\\&/g')( |,|$)" "$work/hill-page" ||
        fail "kraum-hill option $option is not documented"
    done
    for status in 0 1 2 3 130; do
      grep -qE "^ +$status( |$)" "$work/hill-page" || fail "kraum-hill status $status is not documented"
    done
    grep -q "kraum $version" "$work/hill-page" || fail "the kraum-hill page is not of version $version"
    [ "$("$build/kraum-hill" --version)" = "kraum-hill $version" ] || fail "kraum-hill --version"
    # The package's changelog is of the same version.
    head -1 "$source_dir/packaging/changelog" | grep -qF "kraum ($version)" ||
      fail "packaging/changelog does not start with version $version"
    ;;

  completion)
    mkdir -p "$work/dir/sub"
    touch "$work/dir/imp.red" "$work/dir/notes.txt" "$work/dir/my warrior.red"
    cd "$work/dir" || fail "no work directory"
    LC_ALL=C bash --norc -c '
      source "$1"
      [ "$(complete -p kraum-headless)" = "complete -F _kraum kraum-headless" ] ||
        { echo "not registered: $(complete -p kraum-headless)"; exit 1; }
      ask() {
        local expected=$1; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=()
        _kraum
        local got; got=$(printf "%s\n" "${COMPREPLY[@]}" | sort | paste -sd" ")
        [ "$got" = "$expected" ] || { echo "[$*]: got \"$got\", expected \"$expected\""; exit 1; }
      }
      ask "100 101 102 103 104" kraum -v ""
      ask "103"                 kraum-cb -bv 103
      ask "1000 1001 1002 1003" kraum-headless -Q 100
      ask "--help"              kraum-headless --h
      ask "--help --version -8 -= -@ -A -F -P -Q -S -V -b -c -d -e -f -k -l -o -p -r -s -v" \
        kraum -
      ask "imp.red my warrior.red sub" kraum-headless ""
      ask "imp.red"             kraum -r 3 i
      ask ""                    kraum -r ""
      ask ""                    kraum - = ""
      ask "imp.red my warrior.red notes.txt sub" kraum -@ ""
    ' completion "$source_dir/packaging/kraum.bash-completion" || fail "completion"
    ;;

  no-window)
    # A machine without SDL's development files: pkg-config finds no package.
    export PKG_CONFIG_LIBDIR=$work/no-packages
    args=(-S "$source_dir" -DKRAUM_BENCH=OFF -DKRAUM_PYTHON=OFF -DCMAKE_BUILD_TYPE=Release)
    [ -n "$launcher" ] && args+=(-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")
    cmake "${args[@]}" -B "$work/auto" >"$work/auto.log" 2>&1 ||
      fail "configure without SDL failed: $(cat "$work/auto.log")"
    [ "$(grep -c 'SDL 1.2 or Xlib not found' "$work/auto.log")" = 1 ] ||
      fail "no single message about SDL: $(cat "$work/auto.log")"
    grep -qi 'warning' "$work/auto.log" && fail "warnings: $(cat "$work/auto.log")"
    cmake --build "$work/auto" --target help >"$work/targets"
    for target in kraum-headless unit_tests; do
      grep -q "\.\.\. $target\$" "$work/targets" || fail "no target $target"
    done
    for target in kraum kraum-cb sdl_tests; do
      grep -q "\.\.\. $target\$" "$work/targets" && fail "target $target without SDL"
    done
    # KRAUM_WINDOW=ON insists on SDL.
    if cmake "${args[@]}" -B "$work/on" -DKRAUM_WINDOW=ON >"$work/on.log" 2>&1; then
      fail "KRAUM_WINDOW=ON configured without SDL"
    fi
    grep -q "sdl" "$work/on.log" || fail "KRAUM_WINDOW=ON: $(cat "$work/on.log")"
    # The headless program builds and installs alone.
    cmake --build "$work/auto" -j "$(nproc)" --target kraum-headless kraum-hill >"$work/build.log" 2>&1 ||
      fail "build failed: $(tail -20 "$work/build.log")"
    cmake --install "$work/auto" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
      fail "install failed: $(cat "$work/install.log")"
    [ -e "$work/prefix/bin/kraum" ] && fail "kraum installed without SDL"
    [ -e "$work/prefix/share/man/man1/kraum-cb.1.gz" ] && fail "kraum-cb's page without SDL"
    check_installed_battle "$work/prefix/bin" "$work/prefix/share"
    ;;

  lintian)
    command -v lintian >/dev/null || fail "lintian is not installed"
    (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg") \
      >"$work/cpack.log" 2>&1 || fail "cpack failed: $(cat "$work/cpack.log")"
    deb=$(ls "$work"/pkg/kraum_*.deb 2>/dev/null)
    [ -n "$deb" ] || fail "no kraum_*.deb: $(ls "$work/pkg")"
    version=$("$build/kraum-headless" --version | awk '{print $2}')
    [ "${deb##*/}" = "kraum_${version}_$(dpkg --print-architecture).deb" ] || fail "named ${deb##*/}"
    dpkg-deb -f "$deb" Section | grep -qx games || fail "section: $(dpkg-deb -f "$deb" Section)"
    if window_built; then
      dpkg-deb -f "$deb" Depends | grep -q 'libsdl1.2' ||
        fail "no SDL dependency: $(dpkg-deb -f "$deb" Depends)"
    fi
    lintian --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1
    cat "$work/lintian"
    grep -q '^E: ' "$work/lintian" && fail "lintian reports errors"
    # Every warning left is one the packaging notes accept, with a reason.
    for tag in $(sed -n 's/^W: [^:]*: \([^ ]*\).*/\1/p' "$work/lintian" | sort -u); do
      grep -qF "\`$tag\`" "$source_dir/docs/packaging.md" || fail "warning $tag is not accepted"
    done
    ;;

  deb)
    [ "${KRAUM_SYSTEM_TESTS:-}" = 1 ] || skip "installs into the system: set KRAUM_SYSTEM_TESTS=1"
    [ "$(id -u)" -eq 0 ] || skip "needs root"
    dpkg -s kraum >/dev/null 2>&1 && skip "a kraum package is installed already"
    (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg") \
      >"$work/cpack.log" 2>&1 || fail "cpack failed: $(cat "$work/cpack.log")"
    deb=$(ls "$work"/pkg/kraum_*.deb)
    dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|; s| ->.*||' >"$work/contents"
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y "$deb" >"$work/apt.log" 2>&1 || fail "apt-get install: $(cat "$work/apt.log")"
    check_installed_battle /usr/bin /usr/share
    out=$(kraum-headless -r 10 -b /usr/share/kraum/warriors/*.red) || fail "melee failed"
    # The Python module, when the package has it, imports and plays.
    if grep -q '/dist-packages/kraum/' "$work/contents"; then
      /usr/bin/python3 -c "import kraum; w = kraum.assemble(open('/usr/share/kraum/warriors/imp.red').read()); print(kraum.battle([w, w], rounds=10))" \
        >"$work/python.log" 2>&1 || fail "python3 -c 'import kraum' failed: $(cat "$work/python.log")"
    fi
    [ -n "$out" ] || fail "no melee results"
    # Some images exclude manual pages from packages (dpkg path-exclude).
    if grep -rqs 'path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d/; then
      echo "note: dpkg excludes /usr/share/man here; man -w not checked"
    else
      man -w kraum >/dev/null || fail "man -w kraum finds no page"
    fi
    apt-get remove --purge -y kraum >>"$work/apt.log" 2>&1 || fail "apt-get remove: $(cat "$work/apt.log")"
    while read -r path; do
      [ "${path%/}" = "$path" ] || continue  # directories may be shared
      [ -e "$path" ] || [ -L "$path" ] && fail "left after removal: $path"
    done <"$work/contents"
    for dir in /usr/share/kraum /usr/share/doc/kraum; do
      [ -e "$dir" ] && fail "left after removal: $dir"
    done
    ;;

  *)
    fail "unknown case"
    ;;
esac
echo "PASS ($case_name)"
