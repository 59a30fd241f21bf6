"""vorn: a small line-oriented markup language, rendered to HTML, JSON Lines and plain text.

    >>> import vorn
    >>> vorn.render_html("# Hi\\n*there*\\n")
    '<h1>Hi</h1>\\n<p><em>there</em></p>\\n'

Texts are ``str`` or UTF-8 ``bytes``/``bytearray``/``memoryview``. What is rendered is the display
reading, the markup as its writer means it; ``exact=True`` renders the language's own reading.
Positions (``sourcepos``) count code points in a ``str`` and bytes in bytes. A ``str`` with a lone
surrogate, ill-formed UTF-8 or a NUL raises ``ValueError`` naming where; nothing is ever replaced.
The GIL is released while vorn works on a text, so threads render in parallel.
"""

import json as _json
from typing import Iterable as _Iterable

from ._vorn import STYLESHEET, Object, Stream, __version__, _check_json, parse, render_html, render_json, render_text

__all__ = ["STYLESHEET", "Object", "Stream", "__version__", "check", "parse", "render_html", "render_json", "render_text"]


def check(text, *, ignore: _Iterable[str] = ()) -> list:
    """What a reader would see amiss in ``text``, read as the renderers read it: a list of findings.

    Each finding is a dict: ``code`` (``"unclosed-block"``, ``"unclosed-span"``, ``"dropped-url"``,
    ``"unknown-emoji"``, ``"unclosed-media"``, ``"empty-header"``, ``"fence-language"``),
    ``severity`` (``"error"``, ``"warning"`` or ``"info"``), ``message`` (what the reader will see),
    ``begin`` and ``end`` (``text[begin:end]`` is where: code points in a ``str``, bytes in bytes),
    ``line``, ``column``, ``end_line`` and ``end_column`` (from 1, columns counting characters), and
    ``fixes``: dicts of ``title``, ``begin``, ``end`` and ``text``, a replacement that mends it.

        >>> [f["code"] for f in vorn.check("a **bold\\n")]
        ['unclosed-span']

    ``ignore`` names codes not to report. Raises ``ValueError`` for a text vorn refuses (as the
    renderers do) or an unknown code.
    """
    return [_json.loads(line) for line in _check_json(text, ignore).splitlines()]
