#!/usr/bin/env bash
# Tests of what reaches a user's system: the install rules, the manual pages,
# the bash completions, a build without SDL and the Debian packages.
#
#   packaging_test.sh CASE BUILD_DIR SOURCE_DIR [COMPILER_LAUNCHER]
#
# Cases: install, bad-prefix, manpage, completion, no-window, lintian, deb.
# "deb" installs each package alone into a clean Debian root that it makes
# with debootstrap (as root, mounting /proc there, downloading packages), so
# it runs only as root with KRAUM_SYSTEM_TESTS=1 (CI sets it) and is skipped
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

python_built() { compgen -G "$build/python/kraum/_kraum*.so" >/dev/null; }

# Whether the engine library's install component (dev) installs anything.
dev_installs() {
  rm -rf "$work/dev-probe"
  cmake --install "$build" --component dev --prefix "$work/dev-probe" >/dev/null 2>&1 &&
    [ -n "$(find "$work/dev-probe" ! -type d 2>/dev/null | head -1)" ]
}

# The files every install has, relative to the prefix.
expected_files() {
  printf '%s\n' bin/kraum-headless share/man/man1/kraum-headless.1.gz \
    share/man/man1/kraum-hill.1.gz \
    share/bash-completion/completions/kraum share/bash-completion/completions/kraum-headless \
    share/bash-completion/completions/kraum-hill \
    share/doc/kraum/README.md share/doc/kraum/LICENSE share/doc/kraum/font_license.txt \
    share/doc/kraum/copyright share/doc/kraum/changelog.gz \
    share/doc/kraum/examples/hill-slurm.sh share/doc/kraum/examples/hill-shard.sbatch
  (cd "$source_dir/examples" && find . -type f ! -path ./kraum.mac) |
    sed 's|^\./|share/doc/kraum/examples/|'
  if window_built; then
    printf '%s\n' bin/kraum bin/kraum-cb share/man/man1/kraum.1.gz share/man/man1/kraum-cb.1.gz \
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
  # The web page, when its WebAssembly build ran.
  if [ -d "$build/web-site" ]; then
    (cd "$build/web-site" && find . -type f | sed 's|^\./|share/kraum/web/|')
  fi
  # The engine library for C++ users, whatever its component installs.
  if dev_installs; then
    (cd "$work/dev-probe" && find . ! -type d | sed 's|^\./||')
  fi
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

# Builds the Debian packages into $work/pkg.
make_packages() {
  (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg") \
    >"$work/cpack.log" 2>&1 || fail "cpack failed: $(cat "$work/cpack.log")"
  compgen -G "$work/pkg/*.deb" >/dev/null || fail "no packages: $(cat "$work/cpack.log")"
}
package_names() {
  for deb in "$work"/pkg/*.deb; do dpkg-deb -f "$deb" Package; done
}

# Runs a command in the Debian root $1, in a mount namespace of its own (so
# that nothing stays mounted if the test is stopped), with /proc and the
# shared cache of downloaded packages mounted.
in_root() {
  local root=$1
  shift
  cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null
  unshare --mount --propagation private -- sh -c '
    root=$1 cache=$2
    shift 2
    mount -t proc proc "$root/proc" && mount --bind "$cache" "$root/var/cache/apt/archives" || exit 1
    exec chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
      DEBIAN_FRONTEND=noninteractive "$@"' in_root "$root" "$build/packaging-root/archives" "$@"
}

# The Debian archives this machine's apt uses ("SITE SUITE" a line): the
# same release, so that the packages' dependencies are met as they are here.
debian_sources() {
  apt-get indextargets --format '$(SITE) $(RELEASE)' 'Identifier: Packages' 2>/dev/null |
    grep -E '/debian(-security)?/? ' | sort -u
}

# Makes (once) the clean root $1: a minimal Debian of this machine's release,
# from this machine's mirror; its package lists are brought up to date at
# every run.
make_base_root() {
  local base=$1 codename mirror
  mkdir -p "$build/packaging-root/archives/partial"
  if [ ! -f "$base/.kraum-base" ]; then
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [ -n "$codename" ] || fail "no VERSION_CODENAME in /etc/os-release"
    mirror=$(debian_sources | awk -v c="$codename" '$2 == c && $1 ~ /\/debian\/?$/ {print $1; exit}')
    rm -rf "$base" "$base.new"
    echo "making a Debian root ($codename from ${mirror:=http://deb.debian.org/debian}) in $base"
    debootstrap --variant=minbase --cache-dir="$build/packaging-root/archives" "$codename" \
      "$base.new" "$mirror" >"$work/debootstrap.log" 2>&1 ||
      fail "debootstrap failed: $(tail -20 "$work/debootstrap.log")"
    debian_sources | awk '{print "deb " $1 " " $2 " main"}' >"$base.new/etc/apt/sources.list"
    [ -s "$base.new/etc/apt/sources.list" ] ||
      echo "deb $mirror $codename main" >"$base.new/etc/apt/sources.list"
    touch "$base.new/.kraum-base"
    mv "$base.new" "$base"
  fi
  # This build's packages, as a local archive: a package that needs another
  # of them gets it from there, as from Debian's.
  rm -rf "$base/srv/packages"
  mkdir -p "$base/srv/packages"
  cp "$work"/pkg/*.deb "$base/srv/packages/"
  (cd "$base/srv/packages" && dpkg-scanpackages . >Packages 2>"$work/scan.log") ||
    fail "dpkg-scanpackages: $(cat "$work/scan.log")"
  echo "deb [trusted=yes] file:/srv/packages ./" >"$base/etc/apt/sources.list.d/local.list"
  in_root "$base" apt-get update >"$work/update.log" 2>&1 ||
    fail "apt-get update in the root failed: $(tail -20 "$work/update.log")"
}

# Uses the package $1 installed alone in the root $2.
use_package() {
  local package=$1 root=$2 out version
  version=$("$build/kraum-headless" --version | awk '{print $2}')
  case $package in
    kraum-headless)
      out=$(in_root "$root" kraum-headless -r 10 -b -F 4000 /usr/share/kraum/warriors/imp.red \
        /usr/share/kraum/warriors/stone.red) || fail "kraum-headless failed: $out"
      echo "$out" | grep -q '^Results: [0-9]* [0-9]* [0-9]*$' || fail "no results: $out"
      out=$(in_root "$root" kraum-hill -r 5 /usr/share/kraum/warriors) || fail "kraum-hill failed: $out"
      echo "$out" | grep -qE '^ +1 +[A-Za-z]' || fail "kraum-hill ranked nothing: $out"
      in_root "$root" sh -c 'zcat /usr/share/man/man1/kraum-hill.1.gz | grep -q "^\.TH"' ||
        fail "no manual page of kraum-hill"
      out=$(in_root "$root" /usr/share/doc/kraum/examples/hill-slurm.sh 2>&1)
      [ $? = 2 ] && echo "$out" | grep -q '^usage: ' || fail "installed hill-slurm.sh: $out"
      ;;
    kraum)
      for program in kraum kraum-cb kraum-headless; do
        out=$(in_root "$root" "$program" --version) || fail "$program --version failed: $out"
        [ "$out" = "$program $version" ] || fail "$program --version: $out"
      done
      # There is no display in the root: the window program says so and
      # names kraum-headless.
      out=$(in_root "$root" kraum -b /usr/share/kraum/warriors/imp.red 2>&1 </dev/null)
      [ $? = 1 ] && echo "$out" | grep -q 'kraum-headless' || fail "kraum without a display: $out"
      ;;
    python3-kraum)
      # Byte code is compiled on installation; an import then plays a battle.
      in_root "$root" sh -c 'ls /usr/lib/python3/dist-packages/kraum/__pycache__/*.pyc' >/dev/null 2>&1 ||
        fail "no byte code compiled on installation"
      out=$(in_root "$root" python3 -c "import kraum
w = kraum.assemble('imp: mov.i 0, 1\n end\n')
print(kraum.battle([w, w], rounds=10))" 2>&1) || fail "python3 -c 'import kraum' failed: $out"
      ;;
    libkraum-dev)
      # A program built against the installed headers and library, through
      # each pkg-config file and CMake package the package has, with Debian's
      # compiler and CMake.
      in_root "$root" apt-get install -y --no-install-recommends g++ cmake make pkg-config \
        >"$work/tools.log" 2>&1 || fail "cannot install the compiler: $(tail -20 "$work/tools.log")"
      local headers pcs configs
      headers=$(grep -E '^/usr/include/.*\.(h|hpp)$' "$work/contents" | sed 's|^/usr/include/||')
      pcs=$(grep -E '/pkgconfig/[^/]+\.pc$' "$work/contents")
      configs=$(grep -E '/cmake/[^/]+/[^/]+([Cc]onfig|-config)\.cmake$' "$work/contents")
      [ -n "$headers" ] || fail "libkraum-dev has no headers"
      [ -n "$pcs$configs" ] || fail "libkraum-dev has neither a pkg-config file nor a CMake package"
      mkdir -p "$root/tmp/use"
      { for h in $headers; do echo "#include <$h>"; done; echo "int main() { return 0; }"; } \
        >"$root/tmp/use/main.cpp"
      for pc in $pcs; do
        local name=${pc##*/}
        name=${name%.pc}
        out=$(in_root "$root" sh -c "cd /tmp/use && g++ -std=c++20 main.cpp \$(pkg-config --cflags --libs $name) -o use-pc && ./use-pc" 2>&1) ||
          fail "a program with pkg-config $name: $out"
      done
      for config in $configs; do
        local name=${config##*/}
        name=${name%Config.cmake}
        name=${name%-config.cmake}
        cat >"$root/tmp/use/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(use_kraum CXX)
set(CMAKE_CXX_STANDARD 20)
find_package($name REQUIRED CONFIG)
get_directory_property(targets IMPORTED_TARGETS)
add_executable(use-cmake main.cpp)
target_link_libraries(use-cmake PRIVATE \${targets})
CMAKE
        out=$(in_root "$root" sh -c "cd /tmp/use && cmake -S . -B b && cmake --build b && b/use-cmake" 2>&1) ||
          fail "a program with the CMake package $name: $out"
        rm -rf "$root/tmp/use/b"
      done
      ;;
    *)
      fail "no use known for the package $package"
      ;;
  esac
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
    for link in kraum.1.gz kraum-cb.1.gz; do
      [ -e "$prefix/share/man/man1/$link" ] || continue
      [ "$(readlink "$prefix/share/man/man1/$link")" = kraum-headless.1.gz ] || fail "$link is no link"
    done
    # Every example the documents name is installed: those of examples/
    # and the cluster scripts named by their installed place.
    for named in $(grep -ohE '(^|[^A-Za-z0-9_/.-])examples/[A-Za-z0-9_.-]+' "$source_dir"/docs/*.md \
                     "$source_dir"/README.md | sed 's|.*examples/||' | sort -u); do
      [ -e "$source_dir/examples/$named" ] || fail "the documents name examples/$named, which is not there"
      installed=share/doc/kraum/examples/$named
      [ "$named" = kraum.mac ] && installed=share/kraum/kraum.mac
      [ -e "$prefix/$installed" ] || fail "examples/$named is not installed as $installed"
    done
    for named in $(grep -ohE 'share/doc/kraum/examples/[A-Za-z0-9_.-]+' "$source_dir"/docs/*.md |
                   sort -u); do
      [ -f "$prefix/$named" ] || fail "the documents name $named, which is not installed"
      [ -f "$source_dir/examples/${named##*/}" ] || [ -f "$source_dir/scripts/${named##*/}" ] ||
        fail "$named is in neither examples/ nor scripts/"
    done
    # The installed Slurm script finds its batch script beside it.
    "$prefix/share/doc/kraum/examples/hill-slurm.sh" >"$work/usage" 2>&1
    [ $? = 2 ] && grep -q '^usage: ' "$work/usage" || fail "installed hill-slurm.sh: $(cat "$work/usage")"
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
      _completion_loader kraum-hill
      complete -p kraum-headless kraum-hill') || fail "completion not loaded"
    [ "$answer" = "complete -F _kraum kraum-headless
complete -F _kraum_hill kraum-hill" ] || fail "completion: $answer"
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
    # kraum-hill: every option of its usage screen, merge and its options,
    # files and folders where they are asked for.
    hill_options=$("$build/kraum-hill" --help | grep -oE '(^| )-[-a-zA-Z=8]+' | awk '{print $1}' |
      sort | paste -sd" ")
    [ "$(echo "$hill_options" | wc -w)" -ge 20 ] || fail "kraum-hill usage not understood: $hill_options"
    touch "$work/dir/part1" "$work/dir/part2"
    LC_ALL=C bash --norc -c '
      source "$1"
      [ "$(complete -p kraum-hill)" = "complete -F _kraum_hill kraum-hill" ] ||
        { echo "not registered: $(complete -p kraum-hill)"; exit 1; }
      ask() {
        local expected=$1; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=()
        _kraum_hill
        local got; got=$(printf "%s\n" "${COMPREPLY[@]}" | sort | paste -sd" ")
        [ "$got" = "$expected" ] || { echo "[$*]: got \"$got\", expected \"$expected\""; exit 1; }
      }
      ask "$2"                  kraum-hill -
      ask "--csv --json --matrix" kraum-hill merge -
      ask "--results"           kraum-hill --res
      ask "merge"               kraum-hill me
      ask "imp.red merge my warrior.red sub" kraum-hill ""
      ask "imp.red my warrior.red sub" kraum-hill -r 10 ""
      ask "imp.red my warrior.red sub" kraum-hill --against ""
      ask ""                    kraum-hill --seed ""
      ask ""                    kraum-hill --shard ""
      ask ""                    kraum-hill - = ""
      ask "imp.red my warrior.red notes.txt part1 part2 sub" kraum-hill --results ""
      ask "part1 part2"         kraum-hill merge --json p
      ask "imp.red"             kraum-hill merge --json i
    ' completion "$source_dir/packaging/kraum-hill.bash-completion" \
      "$(printf '%s\n' $hill_options | sort -u | paste -sd" ")" || fail "kraum-hill completion"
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
    cmake --install "$work/auto" --component engine --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
      fail "install failed: $(cat "$work/install.log")"
    [ -e "$work/prefix/bin/kraum" ] && fail "kraum installed without SDL"
    [ -e "$work/prefix/share/man/man1/kraum-cb.1.gz" ] && fail "kraum-cb's page without SDL"
    check_installed_battle "$work/prefix/bin" "$work/prefix/share"
    ;;

  lintian)
    command -v lintian >/dev/null || fail "lintian is not installed"
    make_packages
    version=$("$build/kraum-headless" --version | awk '{print $2}')
    arch=$(dpkg --print-architecture)
    # The packages this build should give, each with its section.
    expected="kraum-headless=games"
    window_built && expected+=" kraum=games"
    python_built && expected+=" python3-kraum=python"
    dev_installs && expected+=" libkraum-dev=libdevel"
    [ "$(package_names | sort | paste -sd' ')" = "$(printf '%s\n' $expected | cut -d= -f1 | sort | paste -sd' ')" ] ||
      fail "packages $(package_names | paste -sd' '), expected: $expected"
    for entry in $expected; do
      package=${entry%=*}
      deb=$work/pkg/${package}_${version}_${arch}.deb
      [ -f "$deb" ] || fail "no ${deb##*/}: $(ls "$work/pkg")"
      [ "$(dpkg-deb -f "$deb" Section)" = "${entry#*=}" ] || fail "$package: section $(dpkg-deb -f "$deb" Section)"
      [ "$(dpkg-deb -f "$deb" Source)" = kraum ] || fail "$package: source $(dpkg-deb -f "$deb" Source)"
    done
    if window_built; then
      depends=$(dpkg-deb -f "$work/pkg/kraum_${version}_${arch}.deb" Depends)
      echo "$depends" | grep -qF "kraum-headless (= $version)" || fail "kraum does not need kraum-headless: $depends"
      echo "$depends" | grep -q 'libsdl1.2' || fail "kraum has no SDL dependency: $depends"
    fi
    depends=$(dpkg-deb -f "$work/pkg/kraum-headless_${version}_${arch}.deb" Depends)
    echo "$depends" | grep -qiE 'sdl|python|x11' && fail "kraum-headless needs more than the engine: $depends"
    # Together the packages hold exactly the install tree, each file in one
    # package; only Debian's own files (copyright and changelog in each
    # package's folder, lintian overrides) are theirs alone.
    cmake --install "$build" --prefix "$work/tree/usr" >"$work/install.log" 2>&1 ||
      fail "cmake --install: $(cat "$work/install.log")"
    (cd "$work/tree" && find . ! -type d | sed 's|^\./||' | sort) >"$work/installed"
    for deb in "$work"/pkg/*.deb; do
      dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||'
    done | sort >"$work/packed"
    duplicates=$(uniq -d "$work/packed")
    [ -z "$duplicates" ] || fail "in more than one package: $duplicates"
    debian_own='^usr/share/(doc/[^/]+/(copyright|changelog\.gz)|lintian/overrides/[^/]+)$'
    missing=$(comm -23 "$work/installed" "$work/packed" | grep -Ev "$debian_own")
    extra=$(comm -13 "$work/installed" "$work/packed" | grep -Ev "$debian_own")
    [ -z "$missing" ] || fail "installed but in no package: $missing"
    [ -z "$extra" ] || fail "packed but not installed: $extra"
    for package in $(package_names); do
      grep -qx "usr/share/doc/$package/copyright" "$work/packed" || fail "$package has no copyright file"
    done
    lintian --tag-display-limit 0 "$work"/pkg/*.deb >"$work/lintian" 2>&1
    cat "$work/lintian"
    grep -q '^E: ' "$work/lintian" && fail "lintian reports errors"
    # Every warning left is one the packaging notes accept, with a reason.
    for tag in $(sed -n 's/^W: [^:]*: \([^ ]*\).*/\1/p' "$work/lintian" | sort -u); do
      grep -qF "\`$tag\`" "$source_dir/docs/packaging.md" || fail "warning $tag is not accepted"
    done
    ;;

  deb)
    # Each package alone in a clean Debian root: installed with apt-get (which
    # brings its dependencies), used, purged, and nothing of kraum left
    # under /usr. The root is made once with debootstrap and kept in the
    # build folder (packaging-root/); each package gets a copy of it.
    [ "${KRAUM_SYSTEM_TESTS:-}" = 1 ] ||
      skip "makes a Debian root and downloads packages into it: set KRAUM_SYSTEM_TESTS=1"
    [ "$(id -u)" -eq 0 ] || skip "needs root"
    for program in debootstrap chroot unshare; do
      command -v "$program" >/dev/null || fail "$program is not installed (Debian: debootstrap)"
    done
    make_packages
    base=$build/packaging-root/base
    make_base_root "$base"
    for deb in "$work"/pkg/*.deb; do
      package=$(dpkg-deb -f "$deb" Package)
      echo "--- $package alone"
      root=$work/root-$package
      cp -a "$base" "$root" || fail "cannot copy the root"
      in_root "$root" apt-get install -y --no-install-recommends "$package" >"$work/apt.log" 2>&1 ||
        fail "$package: apt-get install: $(tail -30 "$work/apt.log")"
      new=$(sed -n 's/^\([0-9]*\) upgraded, \([0-9]*\) newly installed.*/\2/p' "$work/apt.log")
      space=$(sed -n 's/^After this operation, \(.*\) of additional disk space will be used.*/\1/p' "$work/apt.log")
      echo "$package: Installed-Size $(dpkg-deb -f "$deb" Installed-Size) kB; $new packages newly installed, itself included, taking ${space:-?}"
      dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\.||' >"$work/contents"
      use_package "$package" "$root"
      in_root "$root" apt-get purge --autoremove -y "$package" >>"$work/apt.log" 2>&1 ||
        fail "$package: apt-get purge: $(tail -30 "$work/apt.log")"
      while read -r path; do
        [ -e "$root$path" ] || [ -L "$root$path" ] && fail "$package: left after purge: $path"
      done <"$work/contents"
      left=$(cd "$root" && find usr etc var/lib/dpkg/info -path '*kraum*' 2>/dev/null)
      [ -z "$left" ] || fail "$package: left after purge: $left"
      if [ "$package" = python3-kraum ]; then
        in_root "$root" python3 -c 'import kraum' 2>/dev/null && fail "import kraum works after purge"
      fi
      rm -rf "$root"
    done
    ;;

  *)
    fail "unknown case"
    ;;
esac
echo "PASS ($case_name)"
