#!/usr/bin/env bash
# Installs the build and test dependencies (Debian packages) when missing,
# then configures and builds kraum into build/. Arguments go to the CMake
# configure step (CI passes -DKRAUM_WERROR=ON).
set -euo pipefail
cd "$(dirname "$0")/.."

# The window programs need SDL 1.2 (found with pkg-config); their tests run
# them under a virtual X server, press keys and take screenshots. kraum-hill's
# tests run its shards with GNU parallel and on a one-node Slurm cluster.
packages=(g++ cmake make libgtest-dev libbenchmark-dev libtomcrypt-dev
          libsdl1.2-compat-dev pkg-config xvfb xdotool imagemagick x11-utils
          python3 python3-pytest parallel slurm-wlm munge
          python3-dev pybind11-dev python3-pybind11 python3-distributed)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build build -j "$(nproc)"
