"""A million calls: no growth of memory or reference counts, errors included."""

import gc
import sys

import vorn

TEXT = "# Hi\nsome *text* :smile: [a](https://x.org) é\n"
BYTES = TEXT.encode()


def resident_kb():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4


def calls():
    yield lambda: vorn.render_html(TEXT, sourcepos=True)
    yield lambda: vorn.render_text(BYTES)
    yield lambda: vorn.render_json(TEXT)
    yield lambda: vorn.parse(TEXT, sourcepos=True)
    stream = vorn.Stream("html")
    yield lambda: stream.push("a *b* c\n") + stream.tail


def failing():
    try:
        vorn.render_html(b"bad \xff")
    except ValueError:
        pass
    try:
        vorn.render_html("bad \ud800")
    except ValueError:
        pass


def test_a_million_calls_hold_no_memory_or_references():
    work = list(calls()) + [failing]
    for call in work:
        for _ in range(10_000):
            call()
    gc.collect()
    blocks, resident = sys.getallocatedblocks(), resident_kb()
    refs = sys.getrefcount(TEXT), sys.getrefcount(BYTES)
    for call in work:
        for _ in range(1_000_000 // len(work)):
            call()
    gc.collect()
    assert (sys.getrefcount(TEXT), sys.getrefcount(BYTES)) == refs
    assert sys.getallocatedblocks() - blocks < 1000
    assert resident_kb() - resident < 2048
