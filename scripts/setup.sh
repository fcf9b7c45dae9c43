#!/usr/bin/env bash
# Installs the Debian packages kraum needs when they are missing, then
# configures and builds kraum into build/.
#
#   scripts/setup.sh [CMAKE ARGS]          everything: programs, tests, benchmark
#   scripts/setup.sh --demo                only what kraum-headless needs
#   scripts/setup.sh --bench [CMAKE ARGS]  kraum-headless and the benchmark
#
# CMake arguments go to the configure step (CI passes -DKRAUM_WERROR=ON).
# apt and the build show their progress on standard error.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=all
case ${1:-} in
  --demo | --bench)
    mode=${1#--}
    shift
    ;;
esac

# kraum-headless needs a compiler and CMake.
packages=(g++ cmake make)
case $mode in
  all)
    # The window programs need SDL 1.2, found with pkg-config; their tests
    # run them under a virtual X server, press keys and take screenshots.
    # The packaging tests render the manual page, drive the bash completion
    # and build and check the Debian packages, installing each in a clean
    # Debian root made with debootstrap. The benchmark builds a
    # baseline from git. python3 runs the examples of the user guide.
    # kraum-hill's tests run its shards with GNU parallel and on a one-node
    # Slurm cluster. The Python module builds with pybind11; its Dask examples
    # run on python3-distributed, and the evolver and tuner plot with
    # python3-matplotlib. The web page builds with emscripten (its optimiser
    # runs on node, with Debian's acorn); its tests run under node and in
    # headless Chromium through Selenium.
    packages+=(libgtest-dev libbenchmark-dev libtomcrypt-dev libsdl1.2-compat-dev libx11-dev pkg-config
               xvfb xdotool imagemagick x11-utils man-db groff-base bash-completion dpkg-dev file
               lintian debootstrap git python3 python3-pytest parallel slurm-wlm munge
               python3-dev pybind11-dev python3-pybind11 python3-distributed python3-matplotlib
               emscripten nodejs node-acorn chromium chromium-driver python3-selenium)
    ;;
  bench)
    packages+=(libbenchmark-dev git)
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing Debian packages: ${missing[*]}" >&2
  $sudo apt-get update >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends \
    "${missing[@]}" >&2
fi

case $mode in
  all)
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKRAUM_TESTS=ON -DKRAUM_BENCH=ON "$@" >&2
    cmake --build build -j "$(nproc)" >&2
    ;;
  demo)
    # A build folder set up before keeps its options; a new one leaves out
    # the tests and the benchmark.
    if [ ! -f build/CMakeCache.txt ]; then
      echo "Configuring: the demo builds kraum-headless alone, so notes that Python, SDL or Xlib are not found are expected." >&2
      cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKRAUM_TESTS=OFF -DKRAUM_BENCH=OFF "$@" >&2
    fi
    echo "Building kraum-headless ..." >&2
    cmake --build build -j "$(nproc)" --target kraum-headless >&2
    ;;
  bench)
    if [ ! -f build/CMakeCache.txt ]; then
      cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKRAUM_TESTS=OFF "$@" >&2
    fi
    cmake -S . -B build -DKRAUM_BENCH=ON "$@" >/dev/null
    echo "Building kraum-headless and the benchmark ..." >&2
    cmake --build build -j "$(nproc)" --target kraum-headless kraum_bench >&2
    ;;
esac
