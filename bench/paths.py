#!/usr/bin/env python3
"""Compares two paths of one benchmark program, run back to back in each process.

    bench/paths.py BINARY INPUT PATH PEER [ROUNDS]

For example `bench/paths.py out-bench/bench/vorn_bench_mimalloc out-bench/bench-data/prose-utf8.txt
vorn_parse alloc_floor 9`. Each round is one process that runs PATH and PEER on INPUT for at least a second
each; on a machine whose speed drifts by the minute, a ratio taken within one process moves much less than
the paths' times do. Prints the median times, the ratio of the medians, and every round's own ratio.
"""
import os
import statistics
import sys

from ab import run


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    binary, data, path, peer = sys.argv[1:5]
    rounds = int(sys.argv[5]) if len(sys.argv) > 5 else 9
    os.environ.update(VORN_BENCH_INPUTS=data, VORN_BENCH_DENSE_MB="0")
    times = {path: [], peer: []}
    ratios = []
    for _ in range(rounds):
        got = {name.split("/")[0]: t for name, t in
               run(binary, f"^({path}|{peer})/", "--benchmark_min_time=1").items()}
        for name in times:
            times[name].append(got[name])
        ratios.append(got[path] / got[peer])
    a = statistics.median(times[path])
    b = statistics.median(times[peer])
    print(f"{os.path.basename(data)}: {path} {a / 1e6:.2f} ms, {peer} {b / 1e6:.2f} ms, "
          f"ratio {a / b:.3f} (rounds: {' '.join(f'{r:.2f}' for r in sorted(ratios))})")


if __name__ == "__main__":
    main()
