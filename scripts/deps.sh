#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need (about 1.6 GB installed
# with their dependencies on a fresh Debian 12; the README lists them).
# Idempotent: asks dpkg first and touches apt only when something is missing. ardour brings the VST3
# scanner that host runs on every bundle it finds; `make test` runs it on ours.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  clang libclang-rt-14-dev  # the fuzz programs and their sanitizers
  clang-format  # .ci/run's check of the lines each change touches
  libgtest-dev libgmock-dev libbenchmark-dev  # the tests and the benchmarks
  libsqlite3-dev libzip-dev zlib1g-dev
  libfmt-dev nlohmann-json3-dev libmsgpack-cxx-dev
  libutfcpp-dev libutf8proc-dev
  libboost-dev libboost-filesystem-dev libboost-thread-dev libboost-system-dev
  libboost-chrono-dev libboost-date-time-dev libboost-iostreams-dev libboost-math-dev
  libeigen3-dev libfftw3-dev
  libpng-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core libexpat1-dev
  libx11-dev libxext-dev libxcursor-dev libxfixes-dev
  libxtst-dev xvfb xauth  # tests only: input injection and the virtual display
  ardour    # its VST3 scanner: a real host loads the built bundle in the tests
  qtractor  # its headless plug-in scanner: a real host lists the built plug-in in the tests
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if (( ${#missing[@]} == 0 )); then
  exit 0
fi

echo "deps: installing ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
