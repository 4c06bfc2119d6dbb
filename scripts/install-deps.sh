#!/usr/bin/env bash
# Installs every build and test dependency from Debian 12's packages.
# Quick no-op when everything is already present. The General MIDI sound font (TimGM6mb, 6 MB) is where the
# demo sound bank's piano samples come from (tools/DemoBank). With --fuzz, also clang and its libFuzzer runtime for
# scripts/fuzz.sh (CI replays the fuzz corpora with the normal build and needs neither); with --compare,
# FluidSynth and a General MIDI sound font for bench/compare-fluidsynth.sh.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config patch
  juce-modules-source
  liblua5.1-0-dev lua-dkjson
  libboost-dev libboost-filesystem-dev
  libsndfile1-dev libflac-dev libflac++-dev
  libeigen3-dev
  libfftw3-dev
  libpcre2-dev
  libfreetype-dev
  libsqlite3-dev
  libtinyxml2-dev
  zlib1g-dev
  libgtest-dev libgmock-dev googletest
  libbenchmark-dev
  # The pitch effects' benchmark peers (bench/PitchPeerBench.cpp).
  libsoundtouch-dev librubberband-dev
  libasound2-dev libcurl4-openssl-dev libx11-dev libxtst-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
  libfontconfig1-dev libgl-dev libjpeg-dev libpng-dev
  xvfb xauth fonts-dejavu-core
  timgm6mb-soundfont
  # The DAW the integration tests open the bundle in (ardour7-lua, headless; tests/Integration/ArdourSessionTest.cpp).
  ardour
)

if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-dev)
fi
# With --compare, also what bench/compare-fluidsynth.sh measures against.
if [ "${1:-}" = "--compare" ]; then
  packages+=(fluidsynth)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
