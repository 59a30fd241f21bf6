"""The stream's guarantee: after each chunk the committed output only grows, committed + tail is the
one-call rendering of what arrived (up to its last whole character), and finish() completes it."""

import random

import pytest
import vorn
from documents import documents

OPTIONS = [
    ("html", {}),
    ("html", {"sourcepos": True}),
    ("html", {"exact": True, "unsafe": True}),
    ("json", {"sourcepos": True}),
    ("json", {"exact": True}),
    ("text", {}),
    ("text", {"links": True}),
]


def one_call(fmt, text, options):
    if fmt == "html":
        return vorn.render_html(text, **options)
    if fmt == "json":
        return vorn.render_json(text, **options)
    return vorn.render_text(text, **options)


def whole_prefix(data: bytes) -> bytes:
    """The longest prefix that ends on a whole character."""
    for cut in range(len(data), max(len(data) - 4, -1), -1):
        try:
            data[:cut].decode()
            return data[:cut]
        except UnicodeDecodeError:
            pass
    raise AssertionError("no whole prefix")


def cuts(rng, n, most):
    at = 0
    while at < n:
        step = rng.randint(1, most)
        yield at, min(n, at + step)
        at += step


@pytest.mark.parametrize("fmt,options", OPTIONS, ids=str)
def test_guarantee_str_chunks(fmt, options):
    rng = random.Random(7)
    for text in documents(60):
        for most in (1, 9, 200):
            stream = vorn.Stream(fmt, **options)
            committed = ""
            for begin, end in cuts(rng, len(text), most):
                committed += stream.push(text[begin:end])
                assert committed + stream.tail == one_call(fmt, text[:end], options)
            committed += stream.finish()
            assert committed == one_call(fmt, text, options)


@pytest.mark.parametrize("fmt,options", OPTIONS, ids=str)
def test_guarantee_bytes_chunks_cut_anywhere(fmt, options):
    rng = random.Random(11)
    for text in documents(60, seed=5):
        data = text.encode()
        for most in (1, 7):
            stream = vorn.Stream(fmt, **options)
            committed = ""
            for begin, end in cuts(rng, len(data), most):
                committed += stream.push(data[begin:end])
                assert committed + stream.tail == one_call(fmt, whole_prefix(data[:end]), options)
            committed += stream.finish()
            assert committed == one_call(fmt, data, options)


def test_committed_output_is_final():
    stream = vorn.Stream("html")
    assert stream.push("# Ti") == ""
    assert stream.tail == "<h1>Ti</h1>\n"
    assert stream.push("tle\nsome *te") == "<h1>Title</h1>\n"
    assert stream.tail == "<p>some *te</p>\n"  # nothing closes the span yet: shown as typed
    assert stream.push("xt*\n") == "<p>some <em>text</em>"
    assert stream.finish() == "</p>\n"
    assert stream.tail == ""


def test_large_chunks():
    text = "line *x* é\n" * 20_000
    stream = vorn.Stream("text")
    out = stream.push(text[:100_000]) + stream.push(text[100_000:]) + stream.finish()
    assert out == vorn.render_text(text)


@pytest.mark.parametrize(
    "chunks,message",
    [
        (["ok\n", "a\x00"], "vorn: the text holds a NUL character at index 4 (line 2, column 2)"),
        ([b"ok\n", b"a\xff"], "vorn: the text is not well-formed UTF-8 at byte offset 4 (line 2, column 2)"),
        ([b"ok\n", b"a\x00"], "vorn: the text holds a NUL byte at byte offset 4 (line 2, column 2)"),
        ([b"ab\xe2\x82", b"x"], "vorn: the text is not well-formed UTF-8 at byte offset 2 (line 1, column 3)"),
    ],
)
def test_errors_mid_stream_keep_what_was_committed(chunks, message):
    stream = vorn.Stream("text")
    assert stream.push(chunks[0]) in ("ok\n", "")
    with pytest.raises(ValueError) as e:
        stream.push(chunks[1])
    assert str(e.value) == message
    # The stream takes no more input and says why, every time.
    for call in (lambda: stream.push("x"), stream.finish):
        with pytest.raises(ValueError) as again:
            call()
        assert str(again.value) == message
    assert stream.tail == ""


def test_a_lone_surrogate_stops_the_stream_named_in_the_whole_text():
    stream = vorn.Stream("text")
    assert stream.push("a\nb") == "a\n"
    message = "vorn: the text holds a lone surrogate at index 4 (line 2, column 3)"
    with pytest.raises(ValueError) as e:
        stream.push("c\ud800")
    assert str(e.value) == message
    for call in (lambda: stream.push("c\n"), stream.finish):
        with pytest.raises(ValueError) as again:
            call()
        assert str(again.value) == message
    assert stream.tail == ""


def test_bytes_that_end_inside_a_character():
    stream = vorn.Stream("text")
    stream.push(b"a\xc3")
    assert stream.tail == "a\n"
    with pytest.raises(ValueError, match=r"byte offset 1 \(line 1, column 2\) \(it ends inside a character"):
        stream.finish()


def test_finished_stream_and_misuse():
    stream = vorn.Stream("json")
    stream.push("x")
    assert stream.finish() == '{"type":"CHAR","char":"x"}\n{"type":"NL"}\n'
    with pytest.raises(ValueError, match="the stream is finished"):
        stream.push("y")
    with pytest.raises(ValueError, match="the stream is finished"):
        stream.finish()
    mixed = vorn.Stream()
    mixed.push("a")
    with pytest.raises(TypeError, match="takes str chunks"):
        mixed.push(b"b")
    with pytest.raises(ValueError, match="format must be"):
        vorn.Stream("xml")  # type: ignore[arg-type]
    assert vorn.Stream().finish() == ""


def test_sourcepos_counts_code_points_for_str_and_bytes_for_bytes():
    a, b = vorn.Stream("json", sourcepos=True), vorn.Stream("json", sourcepos=True)
    out_a = a.push("é\n") + a.finish()
    out_b = b.push("é\n".encode()) + b.finish()
    assert '"end":1' in out_a and '"end":2' in out_b


@pytest.mark.parametrize("fmt", ["html", "json", "text"])
@pytest.mark.parametrize(
    "chunks,before",
    [
        (["ok line\nbad ", "\x00 here\n"], "ok line\nbad "),
        (["```\ncode\n", "x\x00"], "```\ncode\nx"),
        (["# T\n**b", "c\ud800"], "# T\n**bc"),
        ([b"a\nb\xc3", b"("], "a\nb"),
        ([b"a\n\xe2\x82"], "a\n"),  # the text ends inside a character: found by finish
    ],
)
def test_a_fault_ends_the_output_with_the_text_before_it_complete(fmt, chunks, before):
    # What went out cannot be taken back, but it is finished: the output is the
    # complete rendering of the text before the fault, its rest on the error.
    stream = vorn.Stream(fmt)
    out = ""
    with pytest.raises(ValueError) as e:
        for chunk in chunks:
            out += stream.push(chunk)
        out += stream.finish()
    render = {"html": vorn.render_html, "json": vorn.render_json, "text": vorn.render_text}[fmt]
    assert out + e.value.output == render(before)
    with pytest.raises(ValueError) as again:
        stream.finish()
    assert not hasattr(again.value, "output")
