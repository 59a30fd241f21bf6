"""Threads at once: the same results as one at a time, and the GIL released while vorn works."""

import sys
import threading
from concurrent.futures import ThreadPoolExecutor

import pyarrow as pa
import pytest
import vorn
import vorn.arrow
from documents import documents

BIG = "# Title\nsome *text* with :smile: and [a link](https://x.org)\n" * 40_000


def test_threads_at_once_give_the_results_of_one_at_a_time():
    texts = [d * 50 for d in documents(64, seed=3)]
    calls = [
        lambda t: vorn.render_html(t, sourcepos=True),
        lambda t: vorn.render_json(t),
        vorn.render_text,
        lambda t: [o.to_dict() for o in vorn.parse(t)],
    ]
    expected = [[call(t) for t in texts] for call in calls]
    with ThreadPoolExecutor(max_workers=8) as pool:
        for _ in range(3):
            got = [list(pool.map(call, texts)) for call in calls]
            assert got == expected


def stream_all(text):
    stream = vorn.Stream("html")
    return stream.push(text) + stream.finish()


def meanwhile(work, probe=lambda: None):
    """Runs `work` on a thread with switching between threads put off for good, and `probe` on this
    one as soon as it can run: only while the worker is inside vorn with the GIL let go. Returns what
    `work` returned, what `probe` returned, and whether the worker was still inside vorn then."""
    started, done = threading.Event(), threading.Event()
    result = []

    def worker():
        started.set()
        result.append(work())
        done.set()

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000)
    try:
        t = threading.Thread(target=worker)
        t.start()
        started.wait()
        probed = probe()
        inside = not done.is_set()
        t.join()
    finally:
        sys.setswitchinterval(interval)
    return result[0], probed, inside


@pytest.mark.parametrize(
    "work",
    [
        lambda: vorn.render_html(BIG),
        lambda: vorn.render_text(BIG.encode()),
        lambda: vorn.parse(BIG),
        lambda: stream_all(BIG),
        lambda: vorn.arrow.render_html(pa.array([BIG] * 4)),
    ],
    ids=["render_html", "render_text", "parse", "stream", "arrow"],
)
def test_the_gil_is_released_during_the_work(work):
    _, _, inside = meanwhile(work)
    assert inside


def test_a_stream_in_use_by_another_thread_refuses_calls():
    stream = vorn.Stream("html")

    def calls():
        refused = []
        for call in (lambda: stream.tail, lambda: stream.push("x"), stream.finish):
            with pytest.raises(RuntimeError) as e:
                call()
            refused.append(str(e.value))
        return refused

    # Long enough that the push lets go of the GIL.
    first, refused, inside = meanwhile(lambda: stream.push(BIG * 4), calls)
    assert inside
    assert refused == ["vorn: the stream is in use by another thread"] * 3
    # The refused calls changed nothing: the stream goes on from where the push left it.
    rest = stream.push("end\n") + stream.finish()
    assert first + rest == vorn.render_html(BIG * 4 + "end\n")
