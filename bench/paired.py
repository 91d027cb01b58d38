#!/usr/bin/env python3
"""Times commands in paired rounds: each round runs every command once, after the
prepare command, starting one further along each round, so that a slow phase of
the machine (or the writeback of the previous command's output) hits all of them.
Usage: paired.py OUTDIR ROUNDS PREPARE NAME=COMMAND...
Writes OUTDIR/NAME.median and OUTDIR/NAME.min (seconds)."""
import os
import statistics
import subprocess
import sys
import time

outdir, rounds, prepare = sys.argv[1], int(sys.argv[2]), sys.argv[3]
commands = [arg.split("=", 1) for arg in sys.argv[4:]]
times = {name: [] for name, _ in commands}
for r in range(rounds + 1):  # the first round warms the page cache and is not counted
    for k in range(len(commands)):
        name, command = commands[(r + k) % len(commands)]
        subprocess.run(prepare, shell=True, check=True)
        start = time.perf_counter()
        subprocess.run(command, shell=True, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times[name].append(time.perf_counter() - start)
for name, values in times.items():
    counted = values[1:] if len(values) > 1 else values
    with open(os.path.join(outdir, name + ".median"), "w") as f:
        f.write("%f\n" % statistics.median(counted))
    with open(os.path.join(outdir, name + ".min"), "w") as f:
        f.write("%f\n" % min(counted))
