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
    out_offsets, out_data, out_large = _vorn._render_arrow(
        format, len(array), array.offset, validity, offsets, data, large, *options  # type: ignore[arg-type]
    )
    if validity is not None and array.offset != 0:
        # The bitmap of a slice starts mid-byte; the new array starts at row 0.
        validity = pc.is_valid(array).buffers()[1]
    kind = pa.large_string() if out_large else pa.string()
    return pa.Array.from_buffers(
        kind, len(array), [validity, pa.py_buffer(out_offsets), pa.py_buffer(out_data)], null_count=array.null_count
    )
