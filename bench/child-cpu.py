#!/usr/bin/env python3
"""Prints the CPU seconds (user + system, to the microsecond) of one run of a command, its output discarded.

The kernel's own count for the child and its threads, from wait4: /usr/bin/time prints the same count rounded to
10 ms, too coarse for the differences the comparisons take. A command that fails makes this fail too.

    python3 bench/child-cpu.py COMMAND [ARGUMENT...]
"""
import os
import sys

if len(sys.argv) < 2:
    sys.exit(__doc__.strip().splitlines()[-1].strip())
pid = os.fork()
if pid == 0:
    quiet = os.open(os.devnull, os.O_WRONLY)
    os.dup2(quiet, 1)
    os.dup2(quiet, 2)
    try:
        os.execvp(sys.argv[1], sys.argv[1:])
    finally:
        os._exit(127)
_, status, usage = os.wait4(pid, 0)
code = os.waitstatus_to_exitcode(status)
if code != 0:
    sys.exit(f"child-cpu: {' '.join(sys.argv[1:])}: exit status {code}")
print(f"{usage.ru_utime + usage.ru_stime:.6f}")
