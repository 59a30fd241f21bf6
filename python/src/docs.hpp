// The public functions' signatures and docstrings, as help() and the stub
// (vorn/_vorn.pyi) show them; a test compares the two.
#pragma once

namespace vorn::py::docs {

inline constexpr const char* render_html_sig =
    "def render_html(text: str | bytes | bytearray | memoryview, *, sourcepos: bool = False, unsafe: bool = False, "
    "exact: bool = False, standalone: bool = False, title: str | None = None, css: str | None = None, "
    "lang: str = 'en') -> str";
inline constexpr const char* render_html =
    "The text as HTML: a fragment, or a whole page with ``standalone``.";

inline constexpr const char* render_text_sig =
    "def render_text(text: str | bytes | bytearray | memoryview, *, exact: bool = False, links: bool = False) -> str";
inline constexpr const char* render_text =
    "The text as a reader sees it, without markup.\n"
    "\n"
    "With ``links``, a link's address follows its text, ``docs (https://example.org/docs)``, where\n"
    "the text does not already say it and the address is kept: for notifications and mail.";

inline constexpr const char* render_json_sig =
    "def render_json(text: str | bytes | bytearray | memoryview, *, sourcepos: bool = False, exact: bool = False, "
    "merge_text: bool = False) -> str";
inline constexpr const char* render_json =
    "The text's objects as JSON Lines, one object a line.\n"
    "\n"
    "With ``merge_text``, each line's consecutive plain characters are one ``TEXT`` object (its range\n"
    "from the first one's start to the last one's end) instead of one ``CHAR`` each.";

inline constexpr const char* parse_sig =
    "def parse(text: str | bytes | bytearray | memoryview, *, sourcepos: bool = False, exact: bool = False, "
    "merge_text: bool = False) -> list[Object]";
inline constexpr const char* parse = "The text's objects in order, as render_json gives them.";

inline constexpr const char* stream =
    "A document rendered as it arrives (chat replies, live previews, logs).\n"
    "\n"
    "``push`` returns the output its chunk made final, which never changes; ``tail`` is the\n"
    "provisional rendering of the rest. The final output joined with the tail is always what\n"
    "the one-call renderer gives for the text so far; ``finish`` returns the rest. One thread at a\n"
    "time: a call from another while a long push is under way raises ``RuntimeError``.\n"
    "\n"
    "Bad input (a lone surrogate, ill-formed UTF-8, a NUL) raises ``ValueError`` and stops the stream;\n"
    "the text before the fault is rendered as if it ended there, its rest in the error's ``output``.";
inline constexpr const char* stream_init_sig =
    "def __init__(self, format: Literal['html', 'json', 'text'] = 'html', *, sourcepos: bool = False, "
    "unsafe: bool = False, exact: bool = False, links: bool = False, merge_text: bool = False) -> None";
inline constexpr const char* stream_push_sig = "def push(self, chunk: str | bytes | bytearray | memoryview) -> str";
inline constexpr const char* stream_push = "Takes the next chunk; returns the output it made final.";
inline constexpr const char* stream_finish_sig = "def finish(self) -> str";
inline constexpr const char* stream_finish = "The end of the text: returns the rest of the output.";

}  // namespace vorn::py::docs
