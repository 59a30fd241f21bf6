"""vorn against the Python peers, side by side in one process: each round runs every contender
once, in turn; the figures are medians over the rounds.

    python bench.py [--rounds N] [--corpus DIR] [--only NAMES]

Run it in the test environment (scripts/python-test makes out/python-venv, with the peers pinned in
python/requirements.txt): out/python-venv/bin/python python/bench/bench.py

- whole: render_html on each corpus whole (20 MB), against pyromark and cmarkgfm; markdown-it-py and
  mistune on its first 1 MB (they take seconds a megabyte). Throughput in MB/s, ratios to vorn.
- messages: the corpus cut into messages of about 120 bytes, one call each, 100,000 of them.
- threads: the corpora cut into documents of 1, 16 and 64 KB, rendered by 1 thread and by 2 threads, beside
  hashlib.sha256; and how much of its speed a pure-Python thread keeps while another thread renders.
- arrow: vorn.arrow.render_text over 1,000,000 messages in a pyarrow array, against a Python loop
  calling render_text: over a list of str ready made, and over the array (to_pylist, the loop,
  pa.array of the results: the same work as vorn.arrow's).
- parse: vorn.parse's throughput on each corpus.
"""

from __future__ import annotations

import argparse
import gc
import lzma
import statistics
import threading
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path
from typing import Callable

import vorn
import vorn.arrow

REPO = Path(__file__).resolve().parents[2]


def corpora(directory: Path) -> dict[str, str]:
    texts = {}
    for path in sorted(directory.glob("*.txt.xz")):
        texts[path.name.removesuffix(".txt.xz")] = lzma.decompress(path.read_bytes()).decode()
    if not texts:
        raise SystemExit(f"no *.txt.xz corpus in {directory}")
    return texts


def cut(text: str, size: int, count: int | None = None) -> list[str]:
    """Pieces of about `size` bytes, each ended at a line break or a blank."""
    pieces = []
    start = 0
    while start < len(text) and (count is None or len(pieces) < count):
        end = min(len(text), start + size)
        if end < len(text):
            brk = max(text.rfind("\n", start, end), text.rfind(" ", start, end))
            end = brk + 1 if brk > start else end
        pieces.append(text[start:end])
        start = end
    return pieces


def race(rounds: int, contenders: dict[str, Callable[[], object]]) -> dict[str, float]:
    """Median seconds of each contender, run in turn each round."""
    times: dict[str, list[float]] = {name: [] for name in contenders}
    for _ in range(rounds):
        for name, run in contenders.items():
            gc.collect()
            start = time.perf_counter()
            run()
            times[name].append(time.perf_counter() - start)
    return {name: statistics.median(t) for name, t in times.items()}


def report(title: str, medians: dict[str, float], size: int, unit: str = "MB/s") -> None:
    first = next(iter(medians.values()))
    print(f"  {title}")
    for name, t in medians.items():
        rate = size / t / 1e6 if unit == "MB/s" else size / t
        print(f"    {name:<28} {t * 1000:10.2f} ms {rate:12.1f} {unit}   x{t / first:.2f} of {next(iter(medians))}")


def peers() -> dict[str, Callable[[str], str]]:
    import cmarkgfm
    import markdown_it
    import mistune
    import pyromark

    md = markdown_it.MarkdownIt()
    return {
        "pyromark": pyromark.html,
        "cmarkgfm": cmarkgfm.markdown_to_html,
        "markdown-it-py": md.render,
        "mistune": mistune.html,
    }


def bench_whole(texts: dict[str, str], rounds: int) -> None:
    print("== render_html, whole corpus")
    p = peers()
    for name, text in texts.items():
        size = len(text.encode())
        report(
            f"{name} ({size / 1e6:.1f} MB)",
            race(rounds, {
                "vorn.render_html": lambda: vorn.render_html(text),
                "pyromark.html": lambda: p["pyromark"](text),
                "cmarkgfm.markdown_to_html": lambda: p["cmarkgfm"](text),
            }),
            size,
        )
        head = cut(text, 1_000_000, 1)[0]
        report(
            f"{name}, first {len(head.encode()) / 1e6:.1f} MB",
            race(max(3, rounds // 2), {
                "vorn.render_html": lambda: vorn.render_html(head),
                "markdown-it-py": lambda: p["markdown-it-py"](head),
                "mistune.html": lambda: p["mistune"](head),
            }),
            len(head.encode()),
        )


def bench_messages(texts: dict[str, str], rounds: int) -> None:
    print("== render_html, 120-byte messages, one call each (100,000 messages)")
    p = peers()
    for name, text in texts.items():
        messages = cut(text, 120, 100_000)
        size = sum(len(m.encode()) for m in messages)
        slow = messages[:10_000]
        report(
            name,
            race(rounds, {
                "vorn.render_html": lambda: [vorn.render_html(m) for m in messages],
                "pyromark.html": lambda: [p["pyromark"](m) for m in messages],
                "cmarkgfm.markdown_to_html": lambda: [p["cmarkgfm"](m) for m in messages],
            }),
            size,
        )
        report(
            f"{name}, first 10,000 (pure-Python peers)",
            race(max(3, rounds // 2), {
                "vorn.render_html": lambda: [vorn.render_html(m) for m in slow],
                "markdown-it-py": lambda: [p["markdown-it-py"](m) for m in slow],
                "mistune.html": lambda: [p["mistune"](m) for m in slow],
            }),
            sum(len(m.encode()) for m in slow),
        )


def python_steps(seconds: float) -> int:
    """How far a pure-Python loop gets in `seconds`: it needs the GIL all the while."""
    n = 0
    end = time.perf_counter() + seconds
    while time.perf_counter() < end:
        for _ in range(100):
            n += 1
    return n


def bystander_share(work: Callable[[object], object], items: list, rounds: int) -> float:
    """The share of its speed alone that a pure-Python thread keeps while another thread calls `work` on
    `items` over and over: what of each call holds the GIL, as the rest of a program feels it."""
    shares = []
    for _ in range(rounds):
        alone = python_steps(0.2)
        stop = threading.Event()

        def busy() -> None:
            while not stop.is_set():
                for item in items:
                    work(item)
                    if stop.is_set():
                        break

        thread = threading.Thread(target=busy)
        thread.start()
        time.sleep(0.02)
        shares.append(python_steps(0.2) / alone)
        stop.set()
        thread.join()
    return statistics.median(shares)


def bench_threads(texts: dict[str, str], rounds: int) -> None:
    import hashlib

    print("== threads: vorn.render_html on 1 thread against 2, beside hashlib.sha256 in the same rounds")
    for piece in (1_024, 16_384, 65_536):
        documents = [d for text in texts.values() for d in cut(text, piece)][: max(200, 40_000_000 // piece)]
        encoded = [d.encode() for d in documents]
        size = sum(len(d) for d in encoded)
        # Every other document to each thread: halves in order would give each thread one corpus, and the
        # corpora differ in cost, so one thread would wait for the other at the end.
        with ThreadPoolExecutor(max_workers=2) as pool:

            def two(work, items):
                def run() -> None:
                    a = pool.submit(lambda: [work(d) for d in items[0::2]])
                    b = pool.submit(lambda: [work(d) for d in items[1::2]])
                    a.result(), b.result()
                return run

            # sha256 of bytes releases the GIL from 2 KiB on: what a C call that lets threads run gets.
            sha = lambda d: hashlib.sha256(d).digest()  # noqa: E731
            medians = race(rounds, {
                "vorn, 1 thread": lambda: [vorn.render_html(d) for d in documents],
                "vorn, 2 threads": two(vorn.render_html, documents),
                "sha256, 1 thread": lambda: [sha(d) for d in encoded],
                "sha256, 2 threads": two(sha, encoded),
            })
        report(f"{len(documents)} documents of {piece // 1024} KB, {size / 1e6:.1f} MB", medians, size)
        print(f"    2 threads: vorn x{medians['vorn, 1 thread'] / medians['vorn, 2 threads']:.2f}, "
              f"sha256 x{medians['sha256, 1 thread'] / medians['sha256, 2 threads']:.2f} the throughput of 1")
        print(f"    a Python thread beside 1 calling thread keeps {bystander_share(vorn.render_html, documents[:400], rounds):.2f} "
              f"of its speed (sha256: {bystander_share(sha, encoded[:400], rounds):.2f})")


def bench_arrow(texts: dict[str, str], rounds: int) -> None:
    import pyarrow as pa

    print("== vorn.arrow.render_text over 1,000,000 messages of about 120 bytes")
    messages = [m for text in texts.values() for m in cut(text, 120)]
    messages = (messages * (1_000_000 // len(messages) + 1))[:1_000_000]
    array = pa.array(messages, pa.string())
    size = array.nbytes
    medians = race(rounds, {
        "vorn.arrow.render_text": lambda: vorn.arrow.render_text(array),
        "vorn.arrow.render_text, 1 thread": lambda: vorn.arrow.render_text(array, threads=1),
        "loop over a list of str": lambda: [vorn.render_text(m) for m in messages],
        "loop over the array": lambda: pa.array([vorn.render_text(m) for m in array.to_pylist()], pa.string()),
    })
    report(f"{len(messages):,} messages, {size / 1e6:.1f} MB", medians, size)


def bench_parse(texts: dict[str, str], rounds: int) -> None:
    print("== vorn.parse, whole corpus")
    for name, text in texts.items():
        size = len(text.encode())
        objects = len(vorn.parse(text))
        medians = race(rounds, {"vorn.parse": lambda: vorn.parse(text), "vorn.render_json": lambda: vorn.render_json(text)})
        report(f"{name}: {objects:,} objects", medians, size)
        print(f"    vorn.parse: {objects / medians['vorn.parse'] / 1e6:.1f} million objects/s")


BENCHES = {"whole": bench_whole, "messages": bench_messages, "threads": bench_threads, "arrow": bench_arrow,
           "parse": bench_parse}


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--corpus", type=Path, default=REPO.parent / "shared" / "corpus")
    parser.add_argument("--only", default=",".join(BENCHES), help="comma-separated: " + ", ".join(BENCHES))
    args = parser.parse_args()
    texts = corpora(args.corpus)
    print(f"vorn {vorn.__version__}; rounds: {args.rounds}")
    for name in args.only.split(","):
        BENCHES[name](texts, args.rounds)


if __name__ == "__main__":
    main()
