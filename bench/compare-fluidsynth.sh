#!/usr/bin/env bash
# What a voice of ours costs beside a sample voice of FluidSynth, on one core each.
#
# Renders one dense MIDI file (10 s, 4 channels, N notes struck each second, each held 0.6 s) with the
# headless host (the first sound on four parts, bench/data/first-sound-four-parts.xml) and with FluidSynth
# (fast render, reverb and chorus off, the TimGM6mb piano), at N = 64 and N = 256, 48 kHz, blocks of 128.
# The marginal cost of a voice is the CPU time of N = 256 minus that of N = 64, over 192 voices and the
# rendered samples; start-up costs cancel out. Each render runs seven times and the fastest counts.
#
#   bash scripts/install-deps.sh --compare      # FluidSynth and the sound font
#   bash bench/compare-fluidsynth.sh [build folder] [core]
set -euo pipefail
cd "$(dirname "$0")/.."
state=$PWD/bench/data/first-sound-four-parts.xml
build=${1:-build}
core=${2:-1}
host="$build/tools/HeadlessHost/headless-host"
bundle="$build/Tessorin.vst3"
font=/usr/share/sounds/sf2/TimGM6mb.sf2
for needed in "$host" "$bundle" "$font" "$(command -v fluidsynth || echo fluidsynth)" "$(command -v python3 || echo python3)"; do
  [ -e "$needed" ] || { echo "missing: $needed (build the project; bash scripts/install-deps.sh --compare)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source bench/fluidsynth-common.sh
write_dense_midi

ours() {
  cpu_seconds "$host" render "$bundle" "$work/dense-$1.mid" "$work/ours-$1" --sample-rate 48000 --block 128 \
    --tail 0 --state-in "$state"
}
theirs() {
  cpu_seconds fluidsynth -n -i -q -F "$work/theirs-$1.wav" -r 48000 -z 128 -R 0 -C 0 \
    -o synth.polyphony=1024 -o synth.cpu-cores=1 "$font" "$work/dense-$1.mid"
}

our64=$(ours 64); our256=$(ours 256)
their64=$(theirs 64); their256=$(theirs 256)
python3 - "$our64" "$our256" "$their64" "$their256" <<'EOF'
import sys
our64, our256, their64, their256 = map(float, sys.argv[1:])
samples = 192 * 10 * 48000
ours = (our256 - our64) / samples * 1e9
theirs = (their256 - their64) / samples * 1e9
print(f"CPU seconds, 64 and 256 notes a second: ours {our64:.2f} / {our256:.2f}, FluidSynth {their64:.2f} / {their256:.2f}")
print(f"marginal cost per voice and sample: ours {ours:.2f} ns ({1e9 / (ours * 48000):.0f} voices per core), "
      f"FluidSynth {theirs:.2f} ns ({1e9 / (theirs * 48000):.0f} voices per core)")
print(f"ratio (FluidSynth / ours): {theirs / ours:.2f}")
EOF
