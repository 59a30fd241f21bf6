"""vorn.check: the writer's checks, positions as the caller counts them."""

import pytest

import vorn


def test_findings_name_what_the_reader_sees():
    found = vorn.check("a **bold :smil:\n[x](javascript:alert(1))\n```py!\ncode\n")
    assert [(f["code"], f["severity"]) for f in found] == [
        ("unclosed-span", "warning"),
        ("unknown-emoji", "warning"),
        ("dropped-url", "warning"),
        ("fence-language", "info"),
        ("unclosed-block", "error"),
    ]
    assert ":smile:" in found[1]["message"]
    assert (found[2]["line"], found[2]["column"]) == (2, 1)


@pytest.mark.parametrize("text", ["é **bold", b"\xc3\xa9 **bold", "😀 **bold"])
def test_positions_are_in_the_callers_units(text):
    (finding,) = vorn.check(text)
    # text[begin:end] is the opener, in a str (code points) as in bytes.
    assert text[finding["begin"]:finding["end"]] in ("**", b"**")
    assert finding["column"] == 3


def test_a_fix_applied_mends_its_finding():
    text = "see :smil: now\n"
    (finding,) = vorn.check(text)
    fix = finding["fixes"][0]
    assert fix["title"] == "write :smile:"
    assert vorn.check(text[: fix["begin"]] + fix["text"] + text[fix["end"]:]) == []


def test_ignore_and_errors():
    assert vorn.check("a **b\n", ignore=["unclosed-span"]) == []
    assert vorn.check("fine\n") == []
    with pytest.raises(ValueError, match="no check is called 'nope'"):
        vorn.check("x", ignore=["nope"])
    with pytest.raises(ValueError, match="NUL"):
        vorn.check("a\0b")
    with pytest.raises(ValueError, match="UTF-8"):
        vorn.check(b"\xff")
    with pytest.raises(TypeError):
        vorn.check(12)
