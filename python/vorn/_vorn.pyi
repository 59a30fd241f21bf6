from typing import Iterable, Literal, Optional, Union

Text = Union[str, bytes, bytearray, memoryview]

__version__: str

STYLESHEET: str
"""The stylesheet for the HTML: code, notes, warnings and media, light and dark (what the standalone page holds)."""

def render_html(
    text: Text,
    *,
    sourcepos: bool = False,
    unsafe: bool = False,
    exact: bool = False,
    standalone: bool = False,
    title: Optional[str] = None,
    css: Optional[str] = None,
    lang: str = "en",
) -> str:
    """The text as HTML: a fragment, or a whole page with ``standalone``."""

def render_text(text: Text, *, exact: bool = False, links: bool = False) -> str:
    """The text as a reader sees it, without markup.

    With ``links``, a link's address follows its text, ``docs (https://example.org/docs)``, where
    the text does not already say it and the address is kept: for notifications and mail.
    """

def render_json(text: Text, *, sourcepos: bool = False, exact: bool = False, merge_text: bool = False) -> str:
    """The text's objects as JSON Lines, one object a line.

    With ``merge_text``, each line's consecutive plain characters are one ``TEXT`` object (its range
    from the first one's start to the last one's end) instead of one ``CHAR`` each."""

def _check_json(text: Text, ignore: Iterable[str]) -> str:
    """The findings of vorn.check, as JSON Lines."""

class Object:
    """One object of a text; its attributes are the keys of its JSON line (None where it has none)."""

    @property
    def type(self) -> str: ...
    @property
    def text(self) -> Optional[str]: ...
    @property
    def char(self) -> Optional[str]: ...
    @property
    def alt(self) -> Optional[str]: ...
    @property
    def url(self) -> Optional[str]: ...
    @property
    def language(self) -> Optional[str]: ...
    @property
    def code(self) -> Optional[str]: ...
    @property
    def level(self) -> Optional[int]: ...
    @property
    def name(self) -> Optional[str]: ...
    @property
    def begin(self) -> Optional[int]: ...
    @property
    def end(self) -> Optional[int]: ...
    def to_dict(self) -> dict[str, Union[str, int]]:
        """The object as its JSON line reads: only the keys it has."""

def parse(text: Text, *, sourcepos: bool = False, exact: bool = False, merge_text: bool = False) -> list[Object]:
    """The text's objects in order, as render_json gives them."""

class Stream:
    """A document rendered as it arrives (chat replies, live previews, logs).

    ``push`` returns the output its chunk made final, which never changes; ``tail`` is the
    provisional rendering of the rest. The final output joined with the tail is always what
    the one-call renderer gives for the text so far; ``finish`` returns the rest. One thread at a
    time: a call from another while a long push is under way raises ``RuntimeError``.

    Bad input (a lone surrogate, ill-formed UTF-8, a NUL) raises ``ValueError`` and stops the stream;
    the text before the fault is rendered as if it ended there, its rest in the error's ``output``.
    """

    def __init__(
        self,
        format: Literal["html", "json", "text"] = "html",
        *,
        sourcepos: bool = False,
        unsafe: bool = False,
        exact: bool = False,
        links: bool = False,
        merge_text: bool = False,
    ) -> None: ...
    def push(self, chunk: Text) -> str:
        """Takes the next chunk; returns the output it made final."""
    @property
    def tail(self) -> str:
        """The provisional rendering of what is not final yet."""
    def finish(self) -> str:
        """The end of the text: returns the rest of the output."""

def _render_arrow(
    format: str,
    length: int,
    offset: int,
    validity: object,
    offsets: object,
    data: object,
    large: bool,
    out_large: bool,
    out_offsets: object,
    out_data: object,
    row: int,
    used: int,
    named_from: int,
    threads: int,
    piece_bytes: int,
    sourcepos: bool,
    unsafe: bool,
    exact: bool,
    standalone: bool,
    title: Optional[str],
    css: Optional[str],
    lang: str,
    links: bool,
    merge_text: bool,
) -> tuple[int, int, int]: ...
