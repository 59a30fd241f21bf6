"""Batches with Apache Arrow: every row of a string array rendered in one native call.

    >>> import pyarrow as pa, vorn.arrow
    >>> vorn.arrow.render_text(pa.array(["# Hi", None, "*there*"])).to_pylist()
    ['Hi\\n', None, 'there\\n']

The arrays are ``pyarrow`` string, large-string or string-view arrays, dictionary arrays of strings,
or chunked arrays of them. The result has the same length and nulls; it is of the same type, or
large-string where the rendered rows pass 2 GiB (a string view comes back as a string, a dictionary
as a dictionary of its values rendered once each). ``parse`` gives each row's objects as a list of
structs. Its buffers come from pyarrow's memory pool. A large array is shared among threads
(``threads=``). A row that is not well-formed UTF-8 or holds a NUL raises ``ValueError`` naming
the row (its place in the whole array, for a chunked one) and the byte offset. Needs ``pyarrow``
(``pip install vorn[arrow]``).
"""

from __future__ import annotations

import io
import os
from typing import Optional, Union

import pyarrow as pa
import pyarrow.compute as pc
import pyarrow.json as pj

from . import _vorn

__all__ = ["OBJECT", "parse", "render_html", "render_json", "render_text"]


def __dir__() -> list[str]:
    # The module's API, not the names it imports to build it.
    return sorted(__all__)

Strings = Union[pa.Array, pa.ChunkedArray]

# A thread takes at least this many bytes of rows: below it, starting the
# thread and moving its output into place would cost more than it saves.
_PIECE_BYTES = 1 << 20


def render_html(
    array: Strings,
    *,
    sourcepos: bool = False,
    unsafe: bool = False,
    exact: bool = False,
    standalone: bool = False,
    title: Optional[str] = None,
    css: Optional[str] = None,
    lang: str = "en",
    threads: Optional[int] = None,
) -> Strings:
    """Each row as :func:`vorn.render_html` renders it.

    ``threads``: how many threads share a large array (at least 1 MiB of rows each); by default
    one for each CPU the process may run on. Pass 1 where batches already run in parallel, as in
    Spark's tasks.
    """
    return _render(array, "html", threads, (sourcepos, unsafe, exact, standalone, title, css, lang, False, False))


def render_text(
    array: Strings, *, exact: bool = False, links: bool = False, threads: Optional[int] = None
) -> Strings:
    """Each row as :func:`vorn.render_text` renders it; ``threads`` as for :func:`render_html`."""
    return _render(array, "text", threads, (False, False, exact, False, None, None, "en", links, False))


def render_json(
    array: Strings,
    *,
    sourcepos: bool = False,
    exact: bool = False,
    merge_text: bool = False,
    threads: Optional[int] = None,
) -> Strings:
    """Each row as :func:`vorn.render_json` renders it: JSON Lines, one object a line."""
    return _render(array, "json", threads, (sourcepos, False, exact, False, None, None, "en", False, merge_text))


# The struct of one object in `parse`'s lists: the keys of the JSON lines
# (null where an object has none).
OBJECT = pa.struct(
    [
        ("type", pa.string()),
        ("text", pa.string()),
        ("char", pa.string()),
        ("alt", pa.string()),
        ("url", pa.string()),
        ("language", pa.string()),
        ("code", pa.string()),
        ("level", pa.int8()),
        ("name", pa.string()),
        ("begin", pa.int64()),
        ("end", pa.int64()),
    ]
)


def parse(
    array: Strings,
    *,
    sourcepos: bool = False,
    exact: bool = False,
    merge_text: bool = False,
    threads: Optional[int] = None,
) -> Union[pa.ListArray, pa.ChunkedArray]:
    """Each row's objects, as :func:`vorn.parse` gives them: a list array of :data:`OBJECT` structs.

    ``begin`` and ``end`` (with ``sourcepos``) count code points, as for a ``str``.
    """
    rendered = render_json(array, sourcepos=sourcepos, exact=exact, merge_text=merge_text, threads=threads)
    if isinstance(rendered, pa.ChunkedArray):
        return pa.chunked_array([_objects_of(c) for c in rendered.chunks], type=pa.list_(OBJECT))
    return _objects_of(rendered)


def _objects_of(lines: pa.Array) -> pa.ListArray:
    """Rows of JSON Lines as lists of objects: one struct a line, read by Arrow's JSON reader."""
    if isinstance(lines, pa.DictionaryArray):
        lines = lines.dictionary_decode()
    counts = pc.fill_null(pc.count_substring(lines, "\n"), 0)
    offsets = pa.array([0] + list(pc.cumulative_sum(counts).to_pylist() if len(lines) else []), type=pa.int32())
    body = "".join(line for line in lines.to_pylist() if line)
    if body:
        options = pj.ParseOptions(explicit_schema=pa.schema(list(OBJECT)), unexpected_field_behavior="error")
        table = pj.read_json(io.BytesIO(body.encode()), parse_options=options)
        values = pa.StructArray.from_arrays([table.column(f.name).combine_chunks() for f in OBJECT], fields=list(OBJECT))
    else:
        values = pa.array([], type=OBJECT)
    return pa.ListArray.from_arrays(offsets, values, mask=pc.is_null(lines) if lines.null_count else None)


def _render(array: Strings, format: str, threads: Optional[int], options: tuple[object, ...]) -> Strings:
    if threads is None:
        threads = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else (os.cpu_count() or 1)
    elif isinstance(threads, bool) or not isinstance(threads, int) or threads < 1:
        raise ValueError(f"vorn: threads must be a whole number from 1, not {threads!r}")
    if isinstance(array, pa.ChunkedArray):
        chunks = []
        first = 0
        for chunk in array.chunks:
            chunks.append(_render_array(chunk, format, options, threads, first))
            first += len(chunk)
        large = pa.types.is_large_string(array.type) or any(pa.types.is_large_string(c.type) for c in chunks)
        kind = pa.large_string() if large else pa.string()
        return pa.chunked_array([c.cast(kind) if c.type != kind else c for c in chunks], type=kind)
    if not isinstance(array, pa.Array):
        raise TypeError(f"vorn: expected a pyarrow string array, not {type(array).__name__}")
    return _render_array(array, format, options, threads, 0)


def _is_text(kind: pa.DataType) -> bool:
    return pa.types.is_string(kind) or pa.types.is_large_string(kind) or (
        hasattr(pa.types, "is_string_view") and pa.types.is_string_view(kind))


def _render_array(
    array: pa.Array, format: str, options: tuple[object, ...], threads: int, first_row: int
) -> pa.Array:
    """The array rendered; a refused row is named counting from `first_row`."""
    if pa.types.is_dictionary(array.type) and _is_text(array.type.value_type):
        # Each distinct value once; the indices stay. (A refused value is
        # named by its place among the dictionary's values.)
        values = _render_array(array.dictionary, format, options, threads, 0)
        return pa.DictionaryArray.from_arrays(array.indices, values)
    if hasattr(pa.types, "is_string_view") and pa.types.is_string_view(array.type):
        array = array.cast(pa.string())
    if pa.types.is_string(array.type):
        large = False
    elif pa.types.is_large_string(array.type):
        large = True
    else:
        hint = " (cast it with .cast(pa.string()))" if pa.types.is_binary(array.type) or pa.types.is_large_binary(array.type) else ""
        raise TypeError(f"vorn: expected a string, large_string, string_view or dictionary-of-strings array, not {array.type}{hint}")
    validity, offsets, data = array.buffers()
    if array.null_count == 0:
        validity = None
    rows = len(array)
    # The result's buffers come from Arrow's memory pool, which keeps freed
    # memory for the next batch. The data buffer starts at a guess from the
    # rows' bytes and grows when a row does not fit.
    span = 0
    if offsets is not None and data is not None and rows:
        with memoryview(offsets) as raw, raw.cast("q" if large else "i") as bounds:
            if len(bounds) > array.offset + rows:
                span = min(max(bounds[array.offset + rows] - bounds[array.offset], 0), data.size)
    guess = span + 2 * rows + 64 if format == "text" else span + span // 4 + 16 * rows + 64
    out_large = large
    out_offsets = pa.allocate_buffer((rows + 1) * (8 if out_large else 4))
    out_data = pa.allocate_buffer(guess, resizable=True)
    row = used = 0
    while True:
        row, used, why = _vorn._render_arrow(
            format, rows, array.offset, validity, offsets, data, large,
            out_large, out_offsets, out_data, row, used, first_row, threads, _PIECE_BYTES,
            *options,  # type: ignore[arg-type]
        )
        if why == 0:
            break
        if why == 1:
            out_data.resize(max(2 * out_data.size, used + 4096))
        else:
            # The output passed 2 GiB: 64-bit offsets, from the first row.
            out_large, row, used = True, 0, 0
            out_offsets = pa.allocate_buffer((rows + 1) * 8)
    out_data.resize(used, shrink_to_fit=True)
    if validity is not None and array.offset != 0:
        # The bitmap of a slice starts mid-byte; the new array starts at row 0.
        validity = pc.is_valid(array).buffers()[1]
    kind = pa.large_string() if out_large else pa.string()
    return pa.Array.from_buffers(kind, rows, [validity, out_offsets, out_data], null_count=array.null_count)
