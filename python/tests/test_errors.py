"""Bad input gets a clear error naming where, and nothing is replaced."""

import pytest
import vorn

CALLS = [
    lambda t: vorn.render_html(t),
    lambda t: vorn.render_text(t),
    lambda t: vorn.render_json(t, sourcepos=True),
    lambda t: vorn.parse(t),
    lambda t: vorn.check(t),
]

BAD = [
    ("ab\nc\x00d", "vorn: the text holds a NUL character at index 4 (line 2, column 2)"),
    ("é\ud800x", "vorn: the text holds a lone surrogate at index 1 (line 1, column 2)"),
    ("\udfff", "vorn: the text holds a lone surrogate at index 0 (line 1, column 1)"),
    (b"ab\nc\x00d", "vorn: the text holds a NUL byte at byte offset 4 (line 2, column 2)"),
    ("é\n\x00".encode(), "vorn: the text holds a NUL byte at byte offset 3 (line 2, column 1)"),
    (b"ok \xff", "vorn: the text is not well-formed UTF-8 at byte offset 3 (line 1, column 4)"),
    (b"\xc3", "vorn: the text is not well-formed UTF-8 at byte offset 0 (line 1, column 1)"),
    (b"\xed\xa0\x80", "vorn: the text is not well-formed UTF-8 at byte offset 0 (line 1, column 1)"),
    (b"a\xe2\x82", "vorn: the text is not well-formed UTF-8 at byte offset 1 (line 1, column 2)"),
    (bytearray(b"\n\n\xc0\xaf"), "vorn: the text is not well-formed UTF-8 at byte offset 2 (line 3, column 1)"),
]


@pytest.mark.parametrize("call", CALLS)
@pytest.mark.parametrize("text,message", BAD, ids=lambda x: repr(x)[:30])
def test_bad_text_names_where(call, text, message):
    with pytest.raises(ValueError) as e:
        call(text)
    assert str(e.value) == message


@pytest.mark.parametrize("call", CALLS)
@pytest.mark.parametrize("text", [None, 3, ["a"], object()])
def test_other_types_are_refused(call, text):
    with pytest.raises(TypeError, match="must be a str or bytes-like"):
        call(text)


def test_a_long_bad_text_is_refused_too():
    # Long enough that the work runs with the GIL released.
    text = "a" * 100_000 + "\x00"
    with pytest.raises(ValueError, match="index 100000 "):
        vorn.render_html(text)


@pytest.mark.parametrize("lang", ["", "e", "en_US", "toolonglang", "-en", "<x>"])
def test_bad_lang(lang):
    with pytest.raises(ValueError, match="is not a language tag"):
        vorn.render_html("x", standalone=True, lang=lang)


def test_keywords_only():
    with pytest.raises(TypeError):
        vorn.render_html("x", True)  # type: ignore[misc]
    with pytest.raises(TypeError):
        vorn.render_text("x", sourcepos=True)  # type: ignore[call-arg]


def test_a_large_text_is_rendered_whole():
    text = ("# é *x* :smile:\n" * 50_000)
    html = vorn.render_html(text)
    assert html.count("<h1>") == 50_000
    assert vorn.render_html(text.encode()) == html


@pytest.mark.parametrize("wide", ["é", "中", "😀"])
def test_a_long_str_beyond_ascii_is_encoded_and_refused_alike(wide):
    # A long str that is not ASCII is encoded by vorn, with the GIL released:
    # the same output as its UTF-8 bytes, the same message for a surrogate.
    text = ("*a* " + wide + "\n") * 1000
    assert vorn.render_html(text) == vorn.render_html(text.encode())
    assert vorn.render_html(text, sourcepos=True) == vorn.render_html(text, sourcepos=True)
    bad = text + "x\ud800"
    with pytest.raises(ValueError) as e:
        vorn.render_html(bad)
    assert str(e.value) == f"vorn: the text holds a lone surrogate at index {len(text) + 1} (line 1001, column 2)"
