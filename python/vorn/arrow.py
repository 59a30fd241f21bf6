"""Batches with Apache Arrow: every row of a string array rendered in one native call.

    >>> import pyarrow as pa, vorn.arrow
    >>> vorn.arrow.render_text(pa.array(["# Hi", None, "*there*"])).to_pylist()
    ['Hi\\n', None, 'there\\n']

The arrays are ``pyarrow`` string or large-string arrays, or chunked arrays of them. The result
has the same length and nulls; it is of the same type, or large-string where the rendered rows
pass 2 GiB. A row that is not well-formed UTF-8 or holds a NUL raises ``ValueError`` naming the
row and the byte offset. Needs ``pyarrow`` (``pip install vorn[arrow]``).
"""

from __future__ import annotations

from typing import Optional, Union

import pyarrow as pa
import pyarrow.compute as pc

from . import _vorn

__all__ = ["render_html", "render_text"]

Strings = Union[pa.Array, pa.ChunkedArray]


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
) -> Strings:
    """Each row as :func:`vorn.render_html` renders it."""
    return _render(array, "html", sourcepos, unsafe, exact, standalone, title, css, lang)


def render_text(array: Strings, *, exact: bool = False) -> Strings:
    """Each row as :func:`vorn.render_text` renders it."""
    return _render(array, "text", False, False, exact, False, None, None, "en")


def _render(array: Strings, format: str, *options: object) -> Strings:
    if isinstance(array, pa.ChunkedArray):
        chunks = [_render_array(chunk, format, options) for chunk in array.chunks]
        large = pa.types.is_large_string(array.type) or any(pa.types.is_large_string(c.type) for c in chunks)
        kind = pa.large_string() if large else pa.string()
        return pa.chunked_array([c.cast(kind) if c.type != kind else c for c in chunks], type=kind)
    if not isinstance(array, pa.Array):
        raise TypeError(f"vorn: expected a pyarrow string array, not {type(array).__name__}")
    return _render_array(array, format, options)


def _render_array(array: pa.Array, format: str, options: tuple[object, ...]) -> pa.Array:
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
            format, rows, array.offset, validity, offsets, data, large,  # type: ignore[arg-type]
            out_large, out_offsets, out_data, row, used, *options,  # type: ignore[arg-type]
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
