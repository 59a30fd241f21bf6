#!/usr/bin/env python3
"""Whole processes on a file on standard input, output to /dev/null, taking turns.

    bench/e2e.py ROUNDS INPUT NAME=COMMAND [NAME=COMMAND ...]

For example `bench/e2e.py 15 out-bench/bench-data/prose-ascii.txt vorn=out-bench/vorn-render
md4c=out-bench/bench/md4c_html_cli`. Each round runs every command once, in turn; prints each command's
median wall time and peak resident memory (from /usr/bin/time), and each command's median over the first's.
"""
import os
import shlex
import statistics
import subprocess
import sys
import tempfile
import time


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    rounds, data = int(sys.argv[1]), sys.argv[2]
    commands = dict(arg.split("=", 1) for arg in sys.argv[3:])
    times = {name: [] for name in commands}
    peaks = {name: [] for name in commands}
    with tempfile.NamedTemporaryFile() as mem:
        for _ in range(rounds):
            for name, command in commands.items():
                with open(data, "rb") as stdin:
                    start = time.perf_counter()
                    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", mem.name, *shlex.split(command)],
                                   stdin=stdin, stdout=subprocess.DEVNULL, check=True)
                    times[name].append(time.perf_counter() - start)
                peaks[name].append(int(open(mem.name).read().split()[-1]))
    first = statistics.median(times[next(iter(commands))])
    for name in commands:
        t = statistics.median(times[name])
        print(f"{os.path.basename(data)}: {name} {t * 1000:.1f} ms (x{t / first:.2f}), "
              f"peak {max(peaks[name]) / 1024:.1f} MB")


if __name__ == "__main__":
    main()
