#!/usr/bin/env bash
# What a sample voice of ours costs beside one of FluidSynth, on one core each, playing the same samples.
#
# Writes, with Python's standard library only:
# - the one-zone program: a mono 16-bit sample (1 s of 440 Hz at 48 kHz, looped over its second half) and a
#   one-sample SoundFont of it; and its stereo twin (441 Hz on the right), a left and a right sample in its SoundFont;
# - the 64-zone instrument: 64 stereo 16-bit samples (5.5 s each, looped from 1 s to the end), one a key over
#   keys 36 to 99, each played 37 cents above its own key; a SoundFont with a zone a key (each a left and a right
#   sample, so FluidSynth plays two voices a note), and our program with a keygroup a key;
# both SoundFonts' volume envelopes follow the "Amp. Env" of our state (5 ms attack, 0.3 s decay to 0.4, 0.4 s
# release). Dense MIDI files (10 s, 4 channels, N notes struck each second over keys 36 to 99, each held 0.6 s).
# Renders them with FluidSynth (fast render, reverb and chorus off, linear interpolation through "interp 1",
# polyphony 4096) and with the headless host on a state whose four parts play the samples through sample players
# ("Standard" interpolation), at N = 64 and N = 256, 48 kHz. The marginal cost of a voice is the CPU time of
# N = 256 minus that of N = 64, over 192 voices (notes) and the rendered samples, from the CPU time of each run to
# the microsecond. Each render runs REPEATS times (7 unless told), in rounds that run every case at N = 64 and then
# at N = 256, and the fastest counts; beside each figure, in brackets, the same figure from the second-fastest runs
# and its median and range over the rounds (each round's own pair of runs) show how firm it is. With
# VYR_COMPARE_KEEP=<file> every run's CPU seconds are kept there.
#
# Two measures of our side. The whole process's CPU, as FluidSynth's is counted, carries the loading too: on a
# machine whose kernel prepares fresh memory lazily (a virtual machine's guest), the 64 MB the 64-zone program's
# samples fill cost a time that jumps from run to run. The render-only CPU is what the headless host reports
# (--cpu-report): its rendering thread's CPU from the first block to the last, less its writing of the files, plus
# the other threads' meanwhile (the streaming thread's reading is a streamed voice's cost). The rows that set our
# figures against each other are judged by the render-only CPU, the whole process's figure printed beside it; the
# rows against FluidSynth count the whole process on both sides, FluidSynth running as its command-line program.
# FluidSynth's library is also driven as that program renders (bench/fluidsynth_render.py, through ctypes), which
# measures its render alone the same way: its figures are printed beside the program's, and each ratio against
# FluidSynth also by the render-only CPU of both sides.
#
# Cases: both programs from memory in blocks of 32, 64, 128 and 512 frames (FluidSynth's smallest period is 64:
# our 32 is set beside its 64), and the 64-zone instrument streamed from disk in blocks of 128 (an offline render:
# it waits for blocks, the files in the page cache). Prints every figure, every ratio and whether each target is
# met. Not part of CI.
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
# Writing the inputs alone needs neither the build nor FluidSynth.
required=("$(command -v python3 || echo python3)")
[ -n "${VYR_COMPARE_INPUTS:-}" ] || required+=("$host" "$bundle" "$(command -v fluidsynth || echo fluidsynth)")
for needed in "${required[@]}"; do
  [ -e "$needed" ] || { echo "missing: $needed (build the project; bash scripts/install-deps.sh --compare)" >&2; exit 1; }
done

# With VYR_COMPARE_INPUTS=<folder>, only the programs, sound fonts and MIDI files are written, there, and kept
# (bench/callgrind-voice-blocks.sh renders them under Callgrind).
if [ -n "${VYR_COMPARE_INPUTS:-}" ]; then
  work=$VYR_COMPARE_INPUTS
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

python3 - "$work" "$template" <<'EOF'
import array, math, re, struct, sys
work, template = sys.argv[1], sys.argv[2]
rate = 48000

def chunk(tag, data):
    return tag + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")
def name(text, size=20):
    return text.encode()[:size].ljust(size, b"\0")
def tc(seconds):
    return int(round(1200 * math.log2(seconds)))
def sine(frames, hertz):
    return array.array("h", (int(round(16000 * math.sin(2 * math.pi * hertz * f / rate))) for f in range(frames)))
def wav(path, channels, frames, pcm, loop_start):
    # The loop in a "smpl" chunk (its end is the last looped frame).
    smpl = struct.pack("<9I", 0, 0, 0, 0, 0, 0, 0, 1, 0) + struct.pack("<6I", 0, 0, loop_start, frames - 1, 0, 0)
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * 2 * channels, 2 * channels, 16)
    body = b"WAVE" + chunk(b"fmt ", fmt) + chunk(b"smpl", smpl) + chunk(b"data", pcm)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)

# The volume envelope of "Amp. Env", looped sample mode.
envelope = [(34, tc(0.005)), (36, tc(0.3)), (37, 80), (38, tc(0.4)), (54, 1)]

def soundfont(path, zones, samples):
    """zones: per instrument zone, its generators (keyRange first, sampleID last); samples: (name, pcm,
    loop start, root key, type, link) in order."""
    info = b"INFO" + chunk(b"ifil", struct.pack("<HH", 2, 1)) + chunk(b"isng", b"EMU8000\0") + chunk(b"INAM", b"Compare\0")
    data, headers, at = b"", b"", 0
    for sample_name, pcm, loop_start, root, kind, link in samples:
        frames = len(pcm)
        data += pcm.tobytes() + b"\0" * 92
        headers += name(sample_name) + struct.pack("<IIIIIBbHH", at, at + frames, at + loop_start, at + frames, rate,
                                                   root, 0, link, kind)
        at += frames + 46
    headers += name("EOS") + struct.pack("<IIIIIBbHH", 0, 0, 0, 0, 0, 0, 0, 0, 0)
    ibag, igen = b"", b""
    count = 0
    for generators in zones:
        ibag += struct.pack("<HH", count, 0)
        igen += b"".join(struct.pack("<Hh", g, a) for g, a in generators)
        count += len(generators)
    ibag += struct.pack("<HH", count, 0)
    igen += struct.pack("<Hh", 0, 0)
    pdta = b"pdta"
    pdta += chunk(b"phdr", name("Compare") + struct.pack("<HHHIII", 0, 0, 0, 0, 0, 0) + name("EOP") + struct.pack("<HHHIII", 0, 0, 1, 0, 0, 0))
    pdta += chunk(b"pbag", struct.pack("<HHHH", 0, 0, 1, 0))
    pdta += chunk(b"pmod", b"\0" * 10)
    pdta += chunk(b"pgen", struct.pack("<Hh", 41, 0) + struct.pack("<Hh", 0, 0))
    pdta += chunk(b"inst", name("Compare") + struct.pack("<H", 0) + name("EOI") + struct.pack("<H", len(zones)))
    pdta += chunk(b"ibag", ibag)
    pdta += chunk(b"imod", b"\0" * 10)
    pdta += chunk(b"igen", igen)
    pdta += chunk(b"shdr", headers)
    body = b"sfbk" + chunk(b"LIST", info) + chunk(b"LIST", b"sdta" + chunk(b"smpl", data)) + chunk(b"LIST", pdta)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)

with open(template) as f:
    four_parts = f.read()
def player(path, base_note=60, fine_tune=0):
    return (f'<SamplePlayer Name="Sample" Bypass="0" CoarseTune="0" FineTune="{fine_tune}" Gain="1" Pitch="0" '
            f'NoteTracking="1" BaseNote="{base_note}" DisplayName="" SamplePath="{path}" SamplePurged="0" '
            f'SampleStart="0" InterpolationMode="1" AllowStreaming="1" Reverse="0"/>')
def program_streaming(state, on):
    return re.sub(r'(<Program [^>]*?)Streaming="[01]"', lambda m: m.group(1) + f'Streaming="{1 if on else 0}"', state)

# The one-zone program: the four parts of the first sound, each keygroup playing the sample instead of noise.
frames = rate
pcm = sine(frames, 440)
wav(f"{work}/sample.wav", 1, frames, pcm.tobytes(), frames // 2)
soundfont(f"{work}/one.sf2", [[(43, 0 | 127 << 8)] + envelope + [(58, 60), (53, 0)]],
          [("Sine", pcm, frames // 2, 60, 1, 0)])
one = re.sub(r"<NoiseOscillator [^>]*/>", player(f"{work}/sample.wav"), four_parts)
with open(f"{work}/state-one.xml", "w") as f:
    f.write(program_streaming(one, False))

# The stereo one-zone program: the same, its sample stereo (440 Hz left, 441 Hz right), a left and a right sample
# in the SoundFont panned apart as the 64 zones are.
left, right = pcm, sine(frames, 441)
both = array.array("h", bytes(4 * frames))
both[0::2], both[1::2] = left, right
wav(f"{work}/sample-stereo.wav", 2, frames, both.tobytes(), frames // 2)
soundfont(f"{work}/one-stereo.sf2",
          [[(43, 0 | 127 << 8)] + envelope + [(17, pan), (58, 60), (53, side)] for side, pan in ((0, -500), (1, 500))],
          [("L", left, frames // 2, 60, 4, 1), ("R", right, frames // 2, 60, 2, 0)])
one_stereo = re.sub(r"<NoiseOscillator [^>]*/>", player(f"{work}/sample-stereo.wav"), four_parts)
with open(f"{work}/state-one-stereo.xml", "w") as f:
    f.write(program_streaming(one_stereo, False))

# The 64-zone instrument.
frames, loop_start = rate * 11 // 2, rate
zones, samples, keygroups = [], [], []
keygroup = re.search(r"<Keygroup .*?</Keygroup>", four_parts, re.S).group(0)
for k in range(64):
    key = 36 + k
    left = sine(frames, 110 + 7 * k)
    right = sine(frames, 111 + 7 * k)
    both = array.array("h", bytes(4 * frames))
    both[0::2], both[1::2] = left, right
    wav(f"{work}/zone-{k}.wav", 2, frames, both.tobytes(), loop_start)
    samples += [(f"L{k}", left, loop_start, key, 4, 2 * k + 1), (f"R{k}", right, loop_start, key, 2, 2 * k)]
    for side, pan in ((0, -500), (1, 500)):
        zones.append([(43, key | key << 8)] + envelope + [(52, 37), (17, pan), (58, key), (53, 2 * k + side)])
    made = re.sub(r' Name="Keygroup 1"', f' Name="Keygroup {k + 1}"', keygroup, count=1)
    made = re.sub(r'DisplayName="Keygroup 1"', f'DisplayName="Keygroup {k + 1}"', made)
    made = re.sub(r'LowKey="0" HighKey="127"', f'LowKey="{key}" HighKey="{key}"', made)
    made = re.sub(r"<NoiseOscillator [^>]*/>", player(f"{work}/zone-{k}.wav", key, 37), made)
    keygroups.append(made)
soundfont(f"{work}/zones.sf2", zones, samples)
instrument = re.sub(r"<Keygroup .*?</Keygroup>", lambda m: "\n".join(keygroups), four_parts, flags=re.S)
with open(f"{work}/state-zones.xml", "w") as f:
    f.write(program_streaming(instrument, False))
with open(f"{work}/state-zones-streamed.xml", "w") as f:
    f.write(program_streaming(instrument, True))
with open(f"{work}/fluid.cmd", "w") as f:
    f.write("interp 1\n")
EOF

source bench/fluidsynth-common.sh
write_dense_midi
[ -z "${VYR_COMPARE_INPUTS:-}" ] || exit 0

# reported <command>...: the whole process's CPU seconds of a command that writes a CPU report (the lines
# "render-thread <s>" and "other-threads <s>" among them) to $work/cpu, then its render-only CPU seconds, their
# sum.
reported() {
  local process
  rm -f "$work/cpu"
  process=$(cpu_seconds "$@") || return
  echo "$process $(awk '$1 == "render-thread" || $1 == "other-threads" { total += $2 }
                         END { printf "%.6f", total }' "$work/cpu")"
}
# ours <state> <block> <notes a second>
ours() {
  reported "$host" render "$bundle" "$work/dense-$3.mid" "$work/ours" --sample-rate 48000 --block "$2" --tail 0 \
    --state-in "$work/state-$1.xml" --cpu-report "$work/cpu"
}
# theirs <soundfont> <period> <notes a second>
theirs() {
  cpu_seconds fluidsynth -n -i -q -f "$work/fluid.cmd" -F "$work/theirs.wav" -r 48000 -z "$2" -R 0 -C 0 \
    -o synth.polyphony=4096 -o synth.cpu-cores=1 "$work/$1.sf2" "$work/dense-$3.mid"
}
# library <soundfont> <period> <notes a second>: the same render through FluidSynth's library
library() {
  reported python3 bench/fluidsynth_render.py "$work/$1.sf2" "$work/dense-$3.mid" 48000 "$2" "$work/cpu"
}

cases=()
for block in 32 64 128 512; do
  for program in one one-stereo zones; do
    cases+=("ours $program $block")
  done
done
cases+=("ours zones-streamed 128")
for period in 64 128 512; do
  for font in one one-stereo zones; do
    cases+=("theirs $font $period" "library $font $period")
  done
done
results=$work/results
: > "$results"
timed_rounds "$results" "${cases[@]}"
[ -z "${VYR_COMPARE_KEEP:-}" ] || cp "$results" "$VYR_COMPARE_KEEP"

python3 - "$results" <<'EOF'
import sys
sys.dont_write_bytecode = True  # no cache folder in the tree
sys.path.insert(0, "bench")
from fluidsynth_figures import Figures
figures = Figures(sys.argv[1])
seconds, figure = figures.seconds, figures.figure

def voices(ns):
    return 1e9 / (ns * 48000)
def render_only(formula):
    """The formula over our cases' render-only figures."""
    return lambda ns: formula(lambda key: ns(("render-only",) + key))
def show(label, key):
    (ns, firmness), (few, many) = figure(lambda cost: cost(key)), seconds(key, "fastest")
    print(f"  {label:44s} {ns:6.2f} ns a voice-sample, {voices(ns):6.0f} voices per core"
          f" (CPU s at 64 / 256 notes a second: {few:.3f} / {many:.3f}){firmness}")
    if key[0] in ("ours", "library"):
        show("  render only", ("render-only",) + key)
targets = []
def target(text, formula, goal, at_least=True):
    value, firmness = figure(formula)
    met = value >= goal if at_least else value <= goal
    targets.append(f"  {text}: {value:.2f} (target {'at least' if at_least else 'at most'} {goal:.2f}): "
                   f"{'met' if met else 'not met'}{firmness}")
def own_target(text, formula, goal, at_least=True):
    """A target set by our figures alone: met or not by the render-only CPU, the whole process's beside it."""
    target(f"{text}, render only", render_only(formula), goal, at_least)
    value, firmness = figure(formula)
    targets.append(f"    whole process: {value:.2f}{firmness}")
def ratio(text, formula):
    value, firmness = figure(formula)
    print(f"{text}: {value:.2f}{firmness}")
def their_target(text, formula, goal):
    """A target against FluidSynth: met or not by whole processes, its command-line program's; beside it, the
    render-only figures of both sides, FluidSynth's from its library."""
    target(f"{text}, whole processes", formula, goal)
    value, firmness = figure(lambda ns: formula(lambda key: ns(("render-only",) + key) if key[0] == "ours"
                                                 else ns(("render-only", "library") + key[1:])))
    targets.append(f"    render only, against FluidSynth's library: {value:.2f}{firmness}")
def own_ratio(text, formula):
    ratio(f"{text}, render only", render_only(formula))
    ratio(f"{' ' * (len(text) - len(text.lstrip()))}  whole process", formula)

print("Voices a note: ours 1 (one sample player a keygroup, mono or stereo); FluidSynth 1 for the mono one-zone "
      "program, 2 for the stereo ones (a left and a right sample)")
print("The targets set the stereo one-zone program beside the 64-zone instrument, both stereo; the mono program's "
      "figures are shown for reference.")
print("Ours is measured twice: the whole process's CPU, and the render only (the blocks, without loading and "
      "writing;\n  the streaming thread counted). Against FluidSynth, whole processes; our figures against each "
      "other, the render only.")
for case, title in (("one", "one-zone program (mono, 1 s; reference)"), ("one-stereo", "one-zone program (stereo, 1 s)"),
                    ("zones", "64-zone instrument (stereo, 5.5 s a zone)")):
    print(f"{title}:")
    for block in (32, 64, 128, 512):
        show(f"ours, blocks of {block}", ("ours", case, block))
    for period in (64, 128, 512):
        show(f"FluidSynth, period {period}", ("theirs", case, period))
        show(f"FluidSynth's library, period {period}", ("library", case, period))
    for period in (64, 128, 512):
        ratio(f"  FluidSynth's library / its program, cost a voice (period {period}), whole processes",
              lambda ns: ns(("library", case, period)) / ns(("theirs", case, period)))
        ratio(f"  FluidSynth's library render only / its program's whole process (period {period})",
              lambda ns: ns(("render-only", "library", case, period)) / ns(("theirs", case, period)))
    for block, period in ((32, 64), (64, 64), (128, 128), (512, 512)):
        ratio(f"  ratio ours (blocks of {block}) / FluidSynth (period {period}), voices per core, whole processes",
              lambda ns: ns(("theirs", case, period)) / ns(("ours", case, block)))
        ratio(f"    render only, against FluidSynth's library",
              lambda ns: ns(("render-only", "library", case, period)) / ns(("render-only", "ours", case, block)))
    own_ratio("  ours, cost at blocks of 32 / at 128", lambda ns: ns(("ours", case, 32)) / ns(("ours", case, 128)))
print("64-zone instrument streamed from disk (offline: the render waits for late blocks):")
show("ours, blocks of 128", ("ours", "zones-streamed", 128))

one = lambda ns: ns(("ours", "one-stereo", 128))
zones = lambda ns: ns(("ours", "zones", 128))
streamed = lambda ns: ns(("ours", "zones-streamed", 128))
own_ratio("ours, 64-zone / one-zone cost a voice (blocks of 128)", lambda ns: zones(ns) / one(ns))
own_ratio("ours, streamed / memory cost a voice (64 zones, blocks of 128)", lambda ns: streamed(ns) / zones(ns))
their_target("64-zone instrument, ours / FluidSynth voices per core (blocks of 128)",
             lambda ns: ns(("theirs", "zones", 128)) / zones(ns), 5.0)
their_target("one-zone program, ours / FluidSynth voices per core (blocks of 128)",
             lambda ns: ns(("theirs", "one-stereo", 128)) / one(ns), 8.0)
own_target("64-zone instrument, cost a voice beside the one-zone program's", lambda ns: zones(ns) / one(ns), 1.3,
           at_least=False)
for case in ("one-stereo", "zones"):
    own_target(f"{case}: blocks of 32, cost a voice-sample beside blocks of 128",
               lambda ns: ns(("ours", case, 32)) / ns(("ours", case, 128)), 1.5, at_least=False)
    their_target(f"{case}: blocks of 32, ours / FluidSynth at period 64, voices per core",
                 lambda ns: ns(("theirs", case, 64)) / ns(("ours", case, 32)), 4.0)
own_target("streamed voice beside a memory voice (64 zones)", lambda ns: streamed(ns) / zones(ns), 1.5,
           at_least=False)
own_target("streamed stereo voices per core (offline; the paced real-time count is BM_SampleKeygroupsStreamedPaced)",
           lambda ns: voices(streamed(ns)), 2000.0)
print("targets (met or not: whole processes against FluidSynth's program, the render only where our figures meet "
      "each other):")
print("\n".join(targets))
EOF
