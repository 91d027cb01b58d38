#!/usr/bin/env python3
"""Times commands in paired rounds: each round runs every command once, after the
prepare command (not timed), starting one further along each round, so that a slow
phase of the machine (or the writeback of the previous command's output) hits all
of them alike. The first round warms the page cache and is not counted.
A command without shell syntax is started directly, not through a shell.
Usage: paired.py OUTDIR ROUNDS PREPARE NAME=COMMAND...
Writes OUTDIR/NAME.json: {"median": s, "min": s, "times": [s, ...]}.
Exits 1, naming the command, when a command fails (its times are not written)."""
import json
import os
import shlex
import statistics
import subprocess
import sys
import time

SHELL_SYNTAX = set("|&;<>()$`\\\"'*?[]#~{}")


def argv(command):
    return command if SHELL_SYNTAX & set(command) else shlex.split(command)


def main():
    outdir, rounds, prepare = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    commands = [arg.split("=", 1) for arg in sys.argv[4:]]
    times = {name: [] for name, _ in commands}
    failed = set()
    for r in range(rounds + 1):
        for k in range(len(commands)):
            name, command = commands[(r + k) % len(commands)]
            if name in failed:
                continue
            subprocess.run(prepare, shell=True, check=True)
            start = time.perf_counter()
            done = subprocess.run(argv(command), shell=isinstance(argv(command), str),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            elapsed = time.perf_counter() - start
            if done.returncode != 0:
                print("paired.py: failed (exit %d): %s" % (done.returncode, command), file=sys.stderr)
                failed.add(name)
            elif r > 0 or rounds == 0:
                times[name].append(elapsed)
    for name, values in times.items():
        if name in failed or not values:
            continue
        with open(os.path.join(outdir, name + ".json"), "w") as f:
            json.dump({"median": statistics.median(values), "min": min(values), "times": values}, f)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
