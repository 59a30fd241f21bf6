"""Batches with Apache Arrow: every row of a string array rendered in one native call.

    >>> import pyarrow as pa, vorn.arrow
    >>> vorn.arrow.render_text(pa.array(["# Hi", None, "*there*"])).to_pylist()
    ['Hi\\n', None, 'there\\n']

The arrays are ``pyarrow`` string or large-string arrays, or chunked arrays of them. The result
has the same length and nulls; it is of the same type, or large-string where the rendered rows
pass 2 GiB. Its buffers come from pyarrow's memory pool. A large array is shared among threads
(``threads=``). A row that is not well-formed UTF-8 or holds a NUL raises ``ValueError`` naming
the row (its place in the whole array, for a chunked one) and the byte offset. Needs ``pyarrow``
(``pip install vorn[arrow]``).
"""

from __future__ import annotations

import os
from typing import Optional, Union

import pyarrow as pa
import pyarrow.compute as pc

from . import _vorn

__all__ = ["render_html", "render_text"]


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
    return _render(array, "html", threads, (sourcepos, unsafe, exact, standalone, title, css, lang, False))


def render_text(
    array: Strings, *, exact: bool = False, links: bool = False, threads: Optional[int] = None
) -> Strings:
    """Each row as :func:`vorn.render_text` renders it; ``threads`` as for :func:`render_html`."""
    return _render(array, "text", threads, (False, False, exact, False, None, None, "en", links))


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


def _render_array(
    array: pa.Array, format: str, options: tuple[object, ...], threads: int, first_row: int
) -> pa.Array:
    """The array rendered; a refused row is named counting from `first_row`."""
    if pa.types.is_string(array.type):
        large = False
    elif pa.types.is_large_string(array.type):
        large = True
    else:
        raise TypeError(f"vorn: expected a string or large_string array, not {array.type}")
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
