#!/usr/bin/env bash
# What a sample voice's block costs in instructions, counted by Callgrind, at blocks of 32 and 128 frames: the
# comparison's programs (bench/compare-sample-fluidsynth.sh writes them) rendered by the headless host at
# N = 64 and N = 256 notes a second. The marginal count of a case is the run at 256 less the run at 64 (loading
# and the rest of the engine cancel out), over the 192 notes a second more, each sounding about a second (held
# 0.6 s, released 0.4 s). From the two block sizes it splits a voice's cost into a part per block and a part
# per sample, and prints the ratio the small-block target is set on. Counts repeat run after run whatever the
# machine's load, so a change of a few instructions a voice-block shows; they are not times (cache misses do
# not count). With --functions, each function's share of the part per block too.
#
#   bash bench/callgrind-voice-blocks.sh [build folder] [--functions]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
functions=${2:-}
host="$build/tools/HeadlessHost/headless-host"
bundle="$build/Tessorin.vst3"
for needed in "$host" "$bundle" "$(command -v valgrind || echo valgrind)" "$(command -v callgrind_annotate || echo callgrind_annotate)"; do
  [ -e "$needed" ] || { echo "missing: $needed (build the project; valgrind is Debian's)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
VYR_COMPARE_INPUTS="$work/inputs" bash bench/compare-sample-fluidsynth.sh "$build"

for state in one-stereo zones; do
  for block in 32 128; do
    for notes in 64 256; do
      (
        home="$work/home-$state-$block-$notes"
        mkdir -p "$home"
        HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
          valgrind --tool=callgrind --callgrind-out-file="$work/cg.$state.$block.$notes" \
          "$host" render "$bundle" "$work/inputs/dense-$notes.mid" "$home/out" --sample-rate 48000 --block "$block" \
          --tail 0 --state-in "$work/inputs/state-$state.xml" > "$work/log.$state.$block.$notes" 2>&1 ||
          { echo "render failed: $state, block $block, $notes notes a second" >&2; cat "$work/log.$state.$block.$notes" >&2; exit 1; }
      ) &
    done
  done
done
wait

python3 - "$work" "$functions" <<'EOF'
import collections, re, subprocess, sys
work, functions = sys.argv[1], sys.argv[2] == "--functions"
# The marginal note-samples: 192 notes a second more over 10 s, each sounding about 1 s, at 48 kHz.
voice_samples = 192 * 10 * 1.0 * 48000

def profile(state, block, notes):
    """Total, and self count by function (file:function), of one run."""
    text = subprocess.run(["callgrind_annotate", "--threshold=100", "--auto=no", f"{work}/cg.{state}.{block}.{notes}"],
                          capture_output=True, text=True, check=True).stdout
    total, by = 0, collections.Counter()
    for line in text.splitlines():
        match = re.match(r"\s*([\d,]+) \(\s*[\d.]+%\)\s+(\S.*)$", line)
        if not match:
            continue
        count = int(match.group(1).replace(",", ""))
        if "PROGRAM TOTALS" in match.group(2):
            total = count
        elif ":" in match.group(2):
            by[match.group(2).split(" [")[0]] += count
    return total, by

for state in ("one-stereo", "zones"):
    runs = {(block, notes): profile(state, block, notes) for block in (32, 128) for notes in (64, 256)}
    marginal = {block: runs[(block, 256)][0] - runs[(block, 64)][0] for block in (32, 128)}
    small, large = (marginal[b] / voice_samples for b in (32, 128))
    per_block = (small - large) / (1 / 32 - 1 / 128)
    per_sample = large - per_block / 128
    print(f"{state}: {small:.2f} instructions a voice-sample at 32 frames, {large:.2f} at 128: "
          f"ratio {small / large:.3f} (target at most 1.5 by time); {per_block:.0f} a voice-block "
          f"and {per_sample:.2f} a sample")
    if functions:
        voice_blocks = voice_samples * (1 / 32 - 1 / 128)
        share = collections.Counter()
        for name in set().union(*(by for _, by in runs.values())):
            share[name] = ((runs[(32, 256)][1][name] - runs[(32, 64)][1][name]) -
                           (runs[(128, 256)][1][name] - runs[(128, 64)][1][name])) / voice_blocks
        for name, count in sorted(share.items(), key=lambda item: -abs(item[1]))[:25]:
            print(f"  {count:7.1f}  {name[:160]}")
EOF
