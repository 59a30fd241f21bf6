#!/usr/bin/env python3
"""Prints the report of bench/render.sh: medians, and ratios against targets.

    bench/render_report.py RESULTS_DIR DATA_DIR
"""
import glob
import json
import os
import statistics
import sys
from collections import defaultdict


def main():
    results, data = sys.argv[1], sys.argv[2]
    times = defaultdict(list)  # (path, input) -> seconds per run
    for f in glob.glob(os.path.join(results, "*.json")):
        for b in json.load(open(f))["benchmarks"]:
            path, name = b["name"].split("/", 1)
            times[(path, name.removesuffix(".txt"))].append(b["real_time"] / 1e9)
    inputs = sorted({i for _, i in times})
    size = {i: os.path.getsize(os.path.join(data, i + ".txt")) for i in inputs}

    def med(path, i):
        return statistics.median(times[(path, i)])

    print("In-process, median seconds per pass (MB/s):")
    print(f"{'path':24}" + "".join(f"{i:>26}" for i in inputs))
    for path in ["render_html", "peer_html", "render_html_messages", "peer_html_messages",
                 "render_json", "render_text"]:
        cells = "".join(f"{med(path, i) * 1e3:12.1f} ms {size[i] / med(path, i) / 1e6:7.0f} MB/s"
                        for i in inputs)
        print(f"{path:24}{cells}")
    print("\nRatios (vorn's throughput over md4c's):")
    for vorn, peer, target in [("render_html", "peer_html", 1.5),
                               ("render_html_messages", "peer_html_messages", 2.0)]:
        for i in inputs:
            r = med(peer, i) / med(vorn, i)
            print(f"  {vorn:22} {i:12} {r:5.2f}  (target {target}: {'met' if r >= target else 'MISSED'})")

if __name__ == "__main__":
    main()
