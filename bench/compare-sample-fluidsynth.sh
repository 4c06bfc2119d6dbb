#!/usr/bin/env bash
# What a sample voice of ours costs beside one of FluidSynth, on one core each, playing the same sample.
#
# Writes, with Python's standard library only: a mono 16-bit sample (1 s of 440 Hz at 48 kHz, looped over its
# second half), a one-sample SoundFont of it whose volume envelope follows the "Amp. Env" of our state (5 ms
# attack, 0.3 s decay to 0.4, 0.4 s release), and dense MIDI files (10 s, 4 channels, N notes struck each
# second over keys 36 to 99, each held 0.6 s). Renders them with FluidSynth (fast render, reverb and chorus
# off, linear interpolation through "interp 1", polyphony 4096) and with the headless host on a state whose
# four parts play the sample through a sample player ("Standard" interpolation), at N = 64 and N = 256, 48 kHz,
# blocks of 128. The marginal cost of a voice is the CPU time of N = 256 minus that of N = 64, over 192 voices
# and the rendered samples; each render runs seven times and the fastest counts. Not part of CI.
#
#   bash scripts/install-deps.sh --compare      # FluidSynth
#   bash bench/compare-sample-fluidsynth.sh [build folder] [core]
set -euo pipefail
cd "$(dirname "$0")/.."
template=$PWD/bench/data/first-sound-four-parts.xml
build=${1:-build}
core=${2:-1}
host="$build/tools/HeadlessHost/headless-host"
bundle="$build/Tessorin.vst3"
for needed in "$host" "$bundle" "$(command -v fluidsynth || echo fluidsynth)" "$(command -v python3 || echo python3)"; do
  [ -e "$needed" ] || { echo "missing: $needed (build the project; bash scripts/install-deps.sh --compare)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" "$template" <<'EOF'
import math, re, struct, sys
work, template = sys.argv[1], sys.argv[2]
rate, frames, loop_start = 48000, 48000, 24000
samples = [int(round(16000 * math.sin(2 * math.pi * 440 * f / rate))) for f in range(frames)]
pcm = struct.pack("<%dh" % frames, *samples)

def chunk(tag, data):
    return tag + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")

# The WAV, with its loop in a "smpl" chunk (the end is the last looped frame).
smpl = struct.pack("<9I", 0, 0, 0, 0, 0, 0, 0, 1, 0) + struct.pack("<6I", 0, 0, loop_start, frames - 1, 0, 0)
fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)
with open(f"{work}/sample.wav", "wb") as f:
    body = b"WAVE" + chunk(b"fmt ", fmt) + chunk(b"smpl", smpl) + chunk(b"data", pcm)
    f.write(b"RIFF" + struct.pack("<I", len(body)) + body)

# The SoundFont: one preset, one instrument, one looped sample.
def name(text, size=20):
    return text.encode()[:size].ljust(size, b"\0")
def tc(seconds):
    return int(round(1200 * math.log2(seconds)))
info = b"INFO" + chunk(b"ifil", struct.pack("<HH", 2, 1)) + chunk(b"isng", b"EMU8000\0") + chunk(b"INAM", b"Compare\0")
sdta = b"sdta" + chunk(b"smpl", pcm + b"\0" * 92)
gens = [(34, tc(0.005)), (36, tc(0.3)), (37, 80), (38, tc(0.4)), (54, 1), (58, 60), (53, 0)]
pdta = b"pdta"
pdta += chunk(b"phdr", name("Sine") + struct.pack("<HHHIII", 0, 0, 0, 0, 0, 0) + name("EOP") + struct.pack("<HHHIII", 0, 0, 1, 0, 0, 0))
pdta += chunk(b"pbag", struct.pack("<HHHH", 0, 0, 1, 0))
pdta += chunk(b"pmod", b"\0" * 10)
pdta += chunk(b"pgen", struct.pack("<Hh", 41, 0) + struct.pack("<Hh", 0, 0))
pdta += chunk(b"inst", name("Sine") + struct.pack("<H", 0) + name("EOI") + struct.pack("<H", 1))
pdta += chunk(b"ibag", struct.pack("<HHHH", 0, 0, len(gens), 0))
pdta += chunk(b"imod", b"\0" * 10)
pdta += chunk(b"igen", b"".join(struct.pack("<Hh", g, a) for g, a in gens) + struct.pack("<Hh", 0, 0))
pdta += chunk(b"shdr", name("Sine") + struct.pack("<IIIIIBbHH", 0, frames, loop_start, frames, rate, 60, 0, 0, 1)
              + name("EOS") + struct.pack("<IIIIIBbHH", 0, 0, 0, 0, 0, 0, 0, 0, 0))
with open(f"{work}/sine.sf2", "wb") as f:
    body = b"sfbk" + chunk(b"LIST", info) + chunk(b"LIST", sdta) + chunk(b"LIST", pdta)
    f.write(b"RIFF" + struct.pack("<I", len(body)) + body)
with open(f"{work}/fluid.cmd", "w") as f:
    f.write("interp 1\n")

# Our state: the four parts of the first sound, each keygroup playing the sample instead of noise.
player = (f'<SamplePlayer Name="Sample" Bypass="0" CoarseTune="0" FineTune="0" Gain="1" Pitch="0" NoteTracking="1" '
          f'BaseNote="60" DisplayName="" SamplePath="{work}/sample.wav" SamplePurged="0" SampleStart="0" '
          f'InterpolationMode="1" AllowStreaming="1" Reverse="0"/>')
with open(template) as f:
    state = re.sub(r"<NoiseOscillator [^>]*/>", player, f.read())
with open(f"{work}/state.xml", "w") as f:
    f.write(state)

EOF

source bench/fluidsynth-common.sh
write_dense_midi

ours() {
  cpu_seconds "$host" render "$bundle" "$work/dense-$1.mid" "$work/ours-$1" --sample-rate 48000 --block 128 \
    --tail 0 --state-in "$work/state.xml"
}
theirs() {
  cpu_seconds fluidsynth -n -i -q -f "$work/fluid.cmd" -F "$work/theirs-$1.wav" -r 48000 -z 128 -R 0 -C 0 \
    -o synth.polyphony=4096 -o synth.cpu-cores=1 "$work/sine.sf2" "$work/dense-$1.mid"
}

our64=$(ours 64); our256=$(ours 256)
their64=$(theirs 64); their256=$(theirs 256)
python3 - "$our64" "$our256" "$their64" "$their256" <<'EOF'
import sys
our64, our256, their64, their256 = map(float, sys.argv[1:])
samples = 192 * 10 * 48000
ours = (our256 - our64) / samples * 1e9
theirs = (their256 - their64) / samples * 1e9
our_voices = 1e9 / (ours * 48000)
their_voices = 1e9 / (theirs * 48000)
print(f"CPU seconds, 64 and 256 notes a second: ours {our64:.2f} / {our256:.2f}, FluidSynth {their64:.2f} / {their256:.2f}")
print("FluidSynth voices per note: 1 (one mono sample zone); ours: 1 (one sample player per keygroup)")
print(f"marginal cost per voice and sample: ours {ours:.2f} ns ({our_voices:.0f} voices per core), "
      f"FluidSynth {theirs:.2f} ns ({their_voices:.0f} voices per core)")
ratio = our_voices / their_voices
print(f"ratio (ours / FluidSynth voices per core): {ratio:.2f}; target 2.00: {'met' if ratio >= 2.0 else 'not met'}")
EOF
