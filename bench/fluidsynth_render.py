#!/usr/bin/env python3
"""Renders a MIDI file through FluidSynth's library as its command-line program's fast render does, and writes
the CPU seconds of the render alone, without the loading before it, so that FluidSynth can be measured as the
headless host's --cpu-report measures ours.

The same settings as `fluidsynth -n -i -q -f <file with "interp 1"> -F <sound> -r RATE -z PERIOD -R 0 -C 0
-o synth.polyphony=4096 -o synth.cpu-cores=1 <soundfont> <file.mid>`: the player timed by the samples rendered,
blocks of PERIOD frames until the player is done, linear interpolation on every channel, no reverb or chorus.
The samples are rendered into memory and dropped instead of written to a file. The report's lines, as the
headless host's: "render-thread <s>", the calling thread's CPU seconds from the first block to the last (with one
core the synth renders on it), and "other-threads <s>", what the process's other threads ran meanwhile (the
library's OpenMP workers, idle by then: the blocks wait until they have stopped spinning after the loading).

    python3 bench/fluidsynth_render.py <soundfont> <file.mid> <sample rate> <period> <report file>
"""
import ctypes
import os
import sys
import threading
import time

PLAYING = 1  # FLUID_PLAYER_PLAYING
FAILED = -1  # FLUID_FAILED
LINEAR = 1  # FLUID_INTERP_LINEAR

if len(sys.argv) != 6:
    sys.exit(__doc__.strip().splitlines()[-1].strip())
soundfont, midi, rate, period, report = sys.argv[1], sys.argv[2], float(sys.argv[3]), int(sys.argv[4]), sys.argv[5]

fluid = ctypes.CDLL("libfluidsynth.so.3")
for name in ("new_fluid_settings", "new_fluid_synth", "new_fluid_player"):
    getattr(fluid, name).restype = ctypes.c_void_p
for name in ("new_fluid_synth", "new_fluid_player", "fluid_player_play", "fluid_player_get_status",
             "fluid_player_stop", "fluid_player_join", "delete_fluid_player", "delete_fluid_synth",
             "delete_fluid_settings"):
    getattr(fluid, name).argtypes = [ctypes.c_void_p]
fluid.fluid_settings_setint.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
fluid.fluid_settings_setnum.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_double]
fluid.fluid_settings_setstr.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]
fluid.fluid_synth_sfload.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
fluid.fluid_synth_set_interp_method.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
fluid.fluid_player_add.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
fluid.fluid_synth_write_float.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                          ctypes.c_void_p, ctypes.c_int, ctypes.c_int]


def other_threads_nanoseconds():
    """Each other thread's CPU nanoseconds by its id, from the scheduler's count."""
    threads = {}
    for task in os.listdir("/proc/self/task"):
        if task != str(threading.get_native_id()):
            try:
                with open(f"/proc/self/task/{task}/schedstat") as f:
                    threads[task] = int(f.read().split()[0])
            except (OSError, IndexError, ValueError):
                pass  # ended meanwhile
    return threads


def check(result, what):
    if result == FAILED:
        sys.exit(f"fluidsynth_render: {what} failed")


settings = fluid.new_fluid_settings()
for key, value in (("synth.reverb.active", 0), ("synth.chorus.active", 0), ("synth.polyphony", 4096),
                   ("synth.cpu-cores", 1), ("synth.lock-memory", 0)):
    check(fluid.fluid_settings_setint(settings, key.encode(), value), key)
check(fluid.fluid_settings_setnum(settings, b"synth.sample-rate", rate), "synth.sample-rate")
check(fluid.fluid_settings_setstr(settings, b"player.timing-source", b"sample"), "player.timing-source")
synth = fluid.new_fluid_synth(settings)
if not synth:
    sys.exit("fluidsynth_render: no synth")
check(fluid.fluid_synth_sfload(synth, soundfont.encode(), 1), f"loading {soundfont}")
check(fluid.fluid_synth_set_interp_method(synth, -1, LINEAR), "interp 1")
player = fluid.new_fluid_player(synth)
check(fluid.fluid_player_add(player, midi.encode()), f"reading {midi}")
check(fluid.fluid_player_play(player), "play")

# The library's OpenMP workers spin for a while after the loading's parallel work (each about 15 ms of CPU), then
# sleep: the blocks start once they have, so that the render is not charged with the loading's tail.
quiet, others_before = 0, other_threads_nanoseconds()
for _ in range(200):
    time.sleep(0.02)
    now = other_threads_nanoseconds()
    quiet, others_before = (quiet + 1 if now == others_before else 0), now
    if quiet == 3:
        break
frames = (ctypes.c_float * (2 * period))()
started = time.thread_time()
while fluid.fluid_player_get_status(player) == PLAYING:
    check(fluid.fluid_synth_write_float(synth, period, frames, 0, 2, frames, 1, 2), "a block")
rendering = time.thread_time() - started
others = 1e-9 * sum(now - others_before.get(task, 0) for task, now in other_threads_nanoseconds().items())

fluid.fluid_player_stop(player)
fluid.fluid_player_join(player)
fluid.delete_fluid_player(player)
fluid.delete_fluid_synth(synth)
fluid.delete_fluid_settings(settings)
with open(report, "w") as f:
    f.write(f"render-thread {rendering:.6f}\nother-threads {others:.6f}\n")
