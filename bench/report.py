#!/usr/bin/env python3
"""Prints the benchmark report from the results bench/run.sh left in DIR."""
import json
import statistics
import sys
from pathlib import Path

results = Path(sys.argv[1])


def load(name):
    """Per benchmark name, the median, mean and standard deviation of the
    timed runs in every JSON file of results/name (one run per file)."""
    times = {}
    faults = {}
    for path in sorted((results / name).glob("*.json")):
        for b in json.loads(path.read_text())["benchmarks"]:
            if b.get("run_type") == "iteration":
                times.setdefault(b["run_name"], []).append(b["real_time"] / 1e9)
                if "faults" in b:
                    faults.setdefault(b["run_name"], []).append(b["faults"])
    out = {}
    for key, runs in times.items():
        out[key] = {
            "faults": statistics.median(faults[key]) if key in faults else float("nan"),
            "median": statistics.median(runs),
            "mean": statistics.mean(runs),
            "stddev": statistics.stdev(runs) if len(runs) > 1 else 0.0,
            "min": min(runs),
            "max": max(runs),
        }
    return out


def median(runs, key):
    return runs[key]["median"]


def faults(runs, key):
    """Page faults a call (the benchmarks that count them)."""
    return runs[key]["faults"]


def cv(runs, key):
    r = runs[key]
    return r["stddev"] / r["mean"] * 100 if r["mean"] else 0


def check(ok):
    return "ok" if ok else "MISSED"


glibc = load("glibc")
mim = load("mimalloc")
g64 = load("glibc-64")
inputs = ["prose-ascii.txt", "prose-utf8.txt", "markup-dense-8.txt", "markup-longspan-8.txt", "markup-mixed-8.txt"]

for title, runs in (("glibc malloc", glibc), ("mimalloc", mim)):
    if not runs:
        continue
    print(f"\n## In-process medians, {title} (seconds; coefficient of variation)\n")
    paths = ["alloc_floor", "vorn_parse", "output_floor", "vorn_output", "scan_noop", "scan_runs", "peer_noop",
             "parse_cpp"]
    print("| path | " + " | ".join(inputs) + " |")
    print("|---|" + "---|" * len(inputs))
    for p in paths:
        cells = []
        for i in inputs:
            k = f"{p}/{i}"
            cells.append(f"{median(runs, k):.4f} ({cv(runs, k):.1f}%)" if k in runs else "-")
        print(f"| {p} | " + " | ".join(cells) + " |")
    print("\n| ratio | target | " + " | ".join(inputs) + " |")
    print("|---|---|" + "---|" * len(inputs))
    rows = [
        ("vorn_parse / alloc_floor", "vorn_parse", "alloc_floor", [1.0, 1.0, 1.2, 1.0, 1.2], False),
        ("vorn_output / output_floor", "vorn_output", "output_floor", [1.1, 1.1, 1.1, None, None], False),
        ("scan_noop speed / peer_noop speed", "peer_noop", "scan_noop", [2.0, 2.0, None, None, None], True),
        ("scan_runs speed / peer_noop speed", "peer_noop", "scan_runs", [2.0, 2.0, None, None, None], True),
    ]
    for label, a, b, targets, at_least in rows:
        cells = []
        for i, t in zip(inputs, targets):
            if f"{a}/{i}" not in runs or f"{b}/{i}" not in runs:
                cells.append("-")
                continue
            r = median(runs, f"{a}/{i}") / median(runs, f"{b}/{i}")
            verdict = "" if t is None else (" " + check(r >= t if at_least else r <= t))
            cells.append(f"{r:.3f}{verdict}")
        tgt = (f">= {targets[0]}" if at_least else
               "/".join("-" if t is None else f"<= {t}" for t in targets))
        print(f"| {label} | {tgt} | " + " | ".join(cells) + " |")

    print("\n| page faults a call (median) | " + " | ".join(inputs) + " |")
    print("|---|" + "---|" * len(inputs))
    for p in ["alloc_floor", "vorn_parse"]:
        print(f"| {p} | " + " | ".join(f"{faults(runs, f'{p}/{i}'):.0f}" if f"{p}/{i}" in runs else "-"
                                       for i in inputs) + " |")

if glibc and g64 and "vorn_parse/markup-mixed-64.txt" in g64:
    r = median(g64, "vorn_parse/markup-mixed-64.txt") / median(g64, "alloc_floor/markup-mixed-64.txt")
    print(f"\n64 MB of mixed markup, glibc: vorn_parse / alloc_floor {r:.3f} {check(r <= 1.2)}; page faults a call "
          f"{faults(g64, 'vorn_parse/markup-mixed-64.txt'):.0f} against {faults(g64, 'alloc_floor/markup-mixed-64.txt'):.0f}")

if glibc and g64:
    print("\n## Linear growth: 64 MB / 8 MB of dense markup, glibc (target <= 8.5)\n")
    print("| path | ratio |")
    print("|---|---|")
    for p in ["alloc_floor", "vorn_parse", "output_floor", "vorn_output", "scan_noop", "parse_cpp"]:
        r = median(g64, f"{p}/markup-dense-64.txt") / median(glibc, f"{p}/markup-dense-8.txt")
        print(f"| {p} | {r:.2f} {check(r <= 8.5)} |")

e2e = {}
path = results / "e2e.tsv"
if path.exists():
    for line in path.read_text().splitlines():
        parts = line.split("\t")
        if len(parts) != 4:
            continue
        inp, exe, secs, kb = parts
        e2e.setdefault((inp, exe), []).append((float(secs), int(kb)))


def e2e_median(inp, exe, col):
    runs = e2e.get((inp, exe))
    return statistics.median(r[col] for r in runs) if runs else None


if e2e:
    print("\n## End to end (file on standard input, output to /dev/null): median seconds over the runs\n")
    print("| input | vorn | output floor | ratio (target <= 1.1) | vorn, glibc | output floor, glibc | ratio | mimalloc gain |")
    print("|---|---|---|---|---|---|---|---|")
    for inp in ["prose-ascii", "prose-utf8", "markup-dense-8", "markup-longspan-8", "markup-mixed-8", "markup-dense-64"]:
        v, f = e2e_median(inp, "vorn", 0), e2e_median(inp, "floor-mimalloc", 0)
        vg, fg = e2e_median(inp, "vorn-glibc", 0), e2e_median(inp, "floor", 0)
        r1 = f"{v / f:.3f} {check(v / f <= 1.1)}" if v and f else "-"
        r2 = f"{vg / fg:.3f} {check(vg / fg <= 1.1)}" if vg and fg else "-"
        gain = f"{vg / v:.2f}x" if v and vg else "-"
        print(f"| {inp} | {v} | {f} | {r1} | {vg} | {fg} | {r2} | {gain} |")
    print("\n## Peak memory (KB, median): vorn against the allocation floor (target <= 1.05)\n")
    print("| input | vorn | floor | ratio | vorn, glibc | floor, glibc | ratio |")
    print("|---|---|---|---|---|---|---|")
    for inp in ["prose-ascii", "prose-utf8", "markup-dense-8", "markup-longspan-8", "markup-mixed-8", "markup-dense-64"]:
        v, f = e2e_median(inp, "vorn", 1), e2e_median(inp, "floor-alloc-mimalloc", 1)
        vg, fg = e2e_median(inp, "vorn-glibc", 1), e2e_median(inp, "floor-alloc", 1)
        r1 = f"{v / f:.3f} {check(v / f <= 1.05)}" if v and f else "-"
        r2 = f"{vg / fg:.3f} {check(vg / fg <= 1.05)}" if vg and fg else "-"
        print(f"| {inp} | {v} | {f} | {r1} | {vg} | {fg} | {r2} |")
    print("\n## End-to-end growth, 64 MB / 8 MB of dense markup (target <= 8.5)\n")
    for exe in ["vorn", "vorn-glibc", "floor", "floor-mimalloc"]:
        a, b = e2e_median("markup-dense-64", exe, 0), e2e_median("markup-dense-8", exe, 0)
        if a and b:
            print(f"- {exe}: {a / b:.2f} {check(a / b <= 8.5)}")
