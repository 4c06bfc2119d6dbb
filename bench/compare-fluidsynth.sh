#!/usr/bin/env bash
# What a voice of ours costs beside a sample voice of FluidSynth, on one core each.
#
# Renders one dense MIDI file (10 s, 4 channels, N notes struck each second, each held 0.6 s) with the
# headless host (the first sound on four parts, bench/data/first-sound-four-parts.xml) and with FluidSynth
# (fast render, reverb and chorus off, the TimGM6mb piano), at N = 64 and N = 256, 48 kHz, blocks of 128.
# The marginal cost of a voice is the CPU time of N = 256 minus that of N = 64, over 192 voices and the
# rendered samples; start-up costs cancel out. Each render runs REPEATS times (7 unless told), in rounds that run
# both at N = 64 and then at N = 256, and the fastest counts (CPU time to the microsecond); the ratio from the
# second-fastest runs and its median and range over the rounds show how firm it is.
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

results=$work/results
: > "$results"
timed_rounds "$results" ours theirs
python3 - "$results" <<'EOF'
import sys
sys.dont_write_bytecode = True  # no cache folder in the tree
sys.path.insert(0, "bench")
from fluidsynth_figures import Figures
figures = Figures(sys.argv[1])
(our64, our256), (their64, their256) = figures.seconds(("ours",), "fastest"), figures.seconds(("theirs",), "fastest")
ours, _ = figures.figure(lambda ns: ns(("ours",)))
theirs, _ = figures.figure(lambda ns: ns(("theirs",)))
print(f"CPU seconds, 64 and 256 notes a second: ours {our64:.3f} / {our256:.3f}, FluidSynth {their64:.3f} / {their256:.3f}")
print(f"marginal cost per voice and sample: ours {ours:.2f} ns ({1e9 / (ours * 48000):.0f} voices per core), "
      f"FluidSynth {theirs:.2f} ns ({1e9 / (theirs * 48000):.0f} voices per core)")
ratio, firmness = figures.figure(lambda ns: ns(("theirs",)) / ns(("ours",)))
print(f"ratio (FluidSynth / ours): {ratio:.2f}{firmness}")
EOF
