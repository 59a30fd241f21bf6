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

from ._vorn import Object, Stream, __version__, parse, render_html, render_json, render_text

__all__ = ["Object", "Stream", "__version__", "parse", "render_html", "render_json", "render_text"]
