#!/usr/bin/env bash
# Installs the dependencies, builds Tessorin (release build in build/), installs the VST3 bundle into
# ~/.vst3 and renders the bundled demo MIDI file through it with the headless host.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
cmake --build build --target install_vst3
host=build/tools/HeadlessHost/headless-host
bundle="$HOME/.vst3/Tessorin.vst3"
"$host" list "$bundle"
"$host" render "$bundle" tools/HeadlessHost/demo.mid build/demo-render --state-in tools/HeadlessHost/demo-state.xml
