"""vorn.arrow against the one-at-a-time functions."""

import pyarrow as pa
import pytest
import vorn
import vorn.arrow
from documents import documents

TEXTS = documents(200, seed=9)
ROWS = [None if i % 7 == 3 else t for i, t in enumerate(TEXTS)]


def one_at_a_time(fn, rows, **options):
    return [None if r is None else fn(r, **options) for r in rows]


@pytest.mark.parametrize("kind", [pa.string(), pa.large_string()])
@pytest.mark.parametrize(
    "batch,single,options",
    [
        (vorn.arrow.render_text, vorn.render_text, {}),
        (vorn.arrow.render_text, vorn.render_text, {"exact": True}),
        (vorn.arrow.render_text, vorn.render_text, {"links": True}),
        (vorn.arrow.render_html, vorn.render_html, {}),
        (vorn.arrow.render_html, vorn.render_html, {"sourcepos": True, "unsafe": True}),
        (vorn.arrow.render_html, vorn.render_html, {"standalone": True, "lang": "de"}),
        (vorn.arrow.render_json, vorn.render_json, {}),
        (vorn.arrow.render_json, vorn.render_json, {"sourcepos": True, "exact": True}),
    ],
)
def test_batches_match_single_calls(kind, batch, single, options):
    array = pa.array(ROWS, type=kind)
    out = batch(array, **options)
    assert out.type == kind and len(out) == len(array) and out.null_count == array.null_count
    assert out.to_pylist() == one_at_a_time(single, ROWS, **options)
    # A slice starts mid-buffer, its validity bitmap mid-byte.
    assert batch(array.slice(5, 50), **options).to_pylist() == one_at_a_time(single, ROWS[5:55], **options)
    chunked = pa.chunked_array([array.slice(0, 13), array.slice(13)])
    assert batch(chunked, **options).to_pylist() == one_at_a_time(single, ROWS, **options)


def test_edges():
    assert vorn.arrow.render_text(pa.array([], pa.string())).to_pylist() == []
    assert vorn.arrow.render_text(pa.array([None, None], pa.string())).to_pylist() == [None, None]
    assert vorn.arrow.render_text(pa.array(["", ""])).to_pylist() == ["", ""]
    assert vorn.arrow.render_html(pa.chunked_array([], pa.string())).to_pylist() == []


@pytest.mark.parametrize("kind", [pa.string(), pa.large_string()])
@pytest.mark.parametrize("threads", [1, 3])
def test_rows_that_outgrow_the_first_guess(kind, threads, small_pieces):
    # "&" renders as "&amp;": the output outgrows its first buffer, the long row more than twice over, and
    # the rows after each growth go on where they stopped. With threads, a run that outgrows its part of
    # the buffer stops the runs after it, which go on from there.
    rows = ["a&b" * 50, None, "&" * 100_000, "", "x :smile: &" * 40, "&"] + ["&" * 300, "plain " * 60] * 20
    for options in ({}, {"standalone": True}):
        got = vorn.arrow.render_html(pa.array(rows, kind), threads=threads, **options)
        assert got.to_pylist() == one_at_a_time(vorn.render_html, rows, **options)


@pytest.mark.parametrize(
    "data,message",
    [
        (["ok", "a\x00b"], "vorn: row 1: the text holds a NUL byte at byte offset 1 (line 1, column 2)"),
        ([None, "x\n\x00"], "vorn: row 1: the text holds a NUL byte at byte offset 2 (line 2, column 1)"),
    ],
)
def test_a_bad_row_is_named(data, message):
    with pytest.raises(ValueError) as e:
        vorn.arrow.render_text(pa.array(data))
    assert str(e.value) == message


def test_ill_formed_utf8_row():
    # Arrow arrays can hold bytes that are not UTF-8 when built from buffers.
    raw = b"ok\xff"
    array = pa.Array.from_buffers(pa.string(), 2, [None, pa.py_buffer(bytes(pa.array([0, 1, 3], pa.int32()).buffers()[1])), pa.py_buffer(raw)])
    with pytest.raises(ValueError, match="row 1: the text is not well-formed UTF-8 at byte offset 1"):
        vorn.arrow.render_html(array)


def string_array(offsets, raw, validity=None):
    buffers = [None if validity is None else pa.py_buffer(validity), pa.array(offsets, pa.int32()).buffers()[1], pa.py_buffer(raw)]
    return pa.Array.from_buffers(pa.string(), len(offsets) - 1, buffers)


def test_rows_are_judged_one_by_one():
    # The rows' bytes are checked in one pass where they allow it; a row is still judged on its own.
    # "é" cut between two rows: the bytes together are well-formed, neither row is.
    with pytest.raises(ValueError, match="row 0: the text is not well-formed UTF-8 at byte offset 0"):
        vorn.arrow.render_text(string_array([0, 1, 2], b"\xc3\xa9"))
    with pytest.raises(ValueError, match="row 1: the text is not well-formed UTF-8 at byte offset 0"):
        vorn.arrow.render_text(string_array([0, 1, 2, 3], b"a\xa9b"))
    # Ill-formed bytes under a null row leave the other rows as they are.
    out = vorn.arrow.render_text(string_array([0, 2, 4, 6], b"\xc3\xa9\xff\x00ok", validity=bytes([0b101])))
    assert out.to_pylist() == ["\u00e9\n", None, "ok\n"]


@pytest.fixture
def small_pieces(monkeypatch):
    # Pieces of a few rows, so that the test arrays are shared among threads.
    monkeypatch.setattr(vorn.arrow, "_PIECE_BYTES", 256)


@pytest.mark.parametrize("kind", [pa.string(), pa.large_string()])
def test_threads_share_the_rows_and_join_them(kind, small_pieces):
    array = pa.array(ROWS, type=kind)
    html = one_at_a_time(vorn.render_html, ROWS)
    for threads in (2, 3, 7):
        out = vorn.arrow.render_html(array, threads=threads)
        assert out.type == kind and out.null_count == array.null_count and out.to_pylist() == html
        sliced = vorn.arrow.render_text(array.slice(5, 150), threads=threads)
        assert sliced.to_pylist() == one_at_a_time(vorn.render_text, ROWS[5:155])
        chunked = vorn.arrow.render_html(pa.chunked_array([array.slice(0, 13), array.slice(13)]), threads=threads)
        assert [len(c) for c in chunked.chunks] == [13, len(ROWS) - 13] and chunked.to_pylist() == html


@pytest.mark.parametrize("threads", [1, 4])
def test_a_bad_row_is_named_by_its_place_in_the_whole_array(threads, small_pieces):
    rows = ["x" * 300] * 10 + ["a\x00"] + ["y" * 300] * 10 + ["\x00"]
    message = r"^vorn: row 10: the text holds a NUL byte at byte offset 1 \(line 1, column 2\)$"
    with pytest.raises(ValueError, match=message):
        vorn.arrow.render_text(pa.array(rows), threads=threads)
    with pytest.raises(ValueError, match=message):
        vorn.arrow.render_text(pa.chunked_array([rows[:4], rows[4:]]), threads=threads)


@pytest.mark.parametrize("threads", [0, -1, 1.5, True, "2"])
def test_threads_must_be_a_whole_number(threads):
    with pytest.raises(ValueError, match="vorn: threads must be a whole number from 1"):
        vorn.arrow.render_text(pa.array(["x"]), threads=threads)


@pytest.mark.parametrize("value", [pa.array([1, 2]), pa.array([b"x"]), ["a", "b"], "a"])
def test_other_types_are_refused(value):
    with pytest.raises(TypeError, match="vorn: expected a"):
        vorn.arrow.render_text(value)


def test_the_module_shows_its_api_alone():
    assert dir(vorn.arrow) == ["OBJECT", "parse", "render_html", "render_json", "render_text"]


@pytest.mark.parametrize("options", [{}, {"sourcepos": True}, {"exact": True}, {"merge_text": True, "sourcepos": True}])
def test_parse_gives_each_rows_objects_as_structs(options):
    keys = [f.name for f in vorn.arrow.OBJECT]
    expected = [
        None if r is None else [{k: o.to_dict().get(k) for k in keys} for o in vorn.parse(r, **options)] for r in ROWS
    ]
    out = vorn.arrow.parse(pa.array(ROWS), **options)
    assert out.type == pa.list_(vorn.arrow.OBJECT) and out.null_count == ROWS.count(None)
    assert out.to_pylist() == expected
    chunked = vorn.arrow.parse(pa.chunked_array([pa.array(ROWS[:9]), pa.array(ROWS[9:])]), **options)
    assert chunked.to_pylist() == expected
    assert vorn.arrow.parse(pa.array(["", None, ""])).to_pylist() == [[], None, []]


def test_string_views_and_dictionaries_are_taken():
    single = one_at_a_time(vorn.render_text, ROWS)
    views = vorn.arrow.render_text(pa.array(ROWS, type=pa.string_view()))
    assert views.type == pa.string() and views.to_pylist() == single
    encoded = pa.array(ROWS).dictionary_encode()
    out = vorn.arrow.render_text(encoded)
    # Each distinct text rendered once; the rows keep their indices.
    assert pa.types.is_dictionary(out.type) and len(out.dictionary) == len(encoded.dictionary)
    assert out.dictionary_decode().to_pylist() == single


def test_binary_arrays_are_refused_with_the_cast_to_use():
    with pytest.raises(TypeError, match=r"cast it with \.cast\(pa\.string\(\)\)"):
        vorn.arrow.render_text(pa.array([b"x"]))
