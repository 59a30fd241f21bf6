#!/usr/bin/env python3
"""Compares two builds of a Google Benchmark program side by side.

    bench/ab.py OLD_BINARY NEW_BINARY FILTER [ROUNDS]

Runs the benchmarks that FILTER selects in both binaries, one process each,
taking turns for ROUNDS rounds (default 9) so that a machine that drifts
drifts for both, and prints the median time of each benchmark in each binary
and the ratio new/old. The environment (VORN_BENCH_INPUTS, VORN_BENCH_DENSE_MB)
reaches both alike.
"""
import json
import statistics
import subprocess
import sys
import tempfile


def run(binary, flt, *extra):
    """One process of `binary` running the benchmarks `flt` selects: {name: real time in ns}."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([binary, f"--benchmark_filter={flt}", "--benchmark_min_warmup_time=0.2", *extra,
                        "--benchmark_format=json", f"--benchmark_out={out.name}"],
                       check=True, stdout=subprocess.DEVNULL)
        data = json.load(open(out.name))
    return {b["name"]: b["real_time"] for b in data["benchmarks"]}


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    old, new, flt = sys.argv[1:4]
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 9
    times = {"old": {}, "new": {}}
    for _ in range(rounds):
        for label, binary in (("old", old), ("new", new)):
            for name, t in run(binary, flt).items():
                times[label].setdefault(name, []).append(t)
    print(f"{'benchmark':40} {'old (ms)':>10} {'new (ms)':>10} {'new/old':>8}")
    for name in times["old"]:
        a = statistics.median(times["old"][name]) / 1e6
        b = statistics.median(times["new"].get(name, [float("nan")])) / 1e6
        print(f"{name:40} {a:10.2f} {b:10.2f} {b / a:8.3f}")


if __name__ == "__main__":
    main()
