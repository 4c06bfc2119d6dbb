# Shared by the FluidSynth comparisons (sourced from the repository's root; needs $work and $core).

# The dense MIDI files dense-64.mid and dense-256.mid in $work: format 0, 480 ticks per beat at 120 bpm (960 ticks
# a second), 10 s, 4 channels, N notes struck each second over keys 36 to 99, each held 0.6 s.
write_dense_midi() {
  python3 - "$work" <<'EOF'
import struct, sys
def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append((n & 0x7F) | 0x80)
        n >>= 7
    return bytes(reversed(out))
for per_second in (64, 256):
    events = []
    for second in range(10):
        for i in range(per_second):
            channel, key = i % 4, 36 + (i // 4) % 64
            start = second * 960 + i * 960 // per_second
            events += [(start, 0x90 | channel, key, 100), (start + 576, 0x80 | channel, key, 0)]
    events.sort(key=lambda e: (e[0], e[1] & 0xF0))
    track, last = b"", 0
    for tick, status, key, velocity in events:
        track += vlq(tick - last) + bytes([status, key, velocity])
        last = tick
    track += b"\x00\xff\x2f\x00"
    with open(f"{sys.argv[1]}/dense-{per_second}.mid", "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(track)) + track)
EOF
}

# The CPU seconds (user + system, to the microsecond) of one run of a command, pinned to $core.
cpu_seconds() {
  python3 bench/child-cpu.py taskset -c "$core" "$@"
}

# timed_rounds <results file> <case>...: REPEATS rounds (7 unless told); in each, every case runs at N = 64 and
# then at N = 256 ("<case> 64", "<case> 256": a command that prints its CPU seconds), so that the few and the many
# notes, and every case, see the same load on a shared machine, where the spread between runs is far larger than
# the differences measured. Appends a line "<case> <round> <seconds at 64> <seconds at 256>" a run pair. A case
# whose command prints a second figure after its CPU seconds, the CPU seconds of its rendering alone, also gets a
# line "render-only <case> <round> <seconds at 64> <seconds at 256>".
timed_rounds() {
  local results=$1 round run printed few many few_render many_render
  shift
  for round in $(seq "${REPEATS:-7}"); do
    for run in "$@"; do
      printed=$($run 64)
      read -r few few_render <<< "$printed"
      printed=$($run 256)
      read -r many many_render <<< "$printed"
      echo "$run $round $few $many" >> "$results"
      [ -z "$few_render" ] || echo "render-only $run $round $few_render $many_render" >> "$results"
    done
  done
}
