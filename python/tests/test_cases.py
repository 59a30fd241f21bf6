"""The conformance and rendering cases through parse and the renderers."""

import json
import os
import subprocess

import pytest
import vorn
from cases import read_cases

RENDERING = read_cases("rendering.txt")
CONFORMANCE = read_cases("conformance.txt") + read_cases("regressions.txt")


def render(fmt, text, options):
    if fmt == "html":
        return vorn.render_html(text, **{k: v for k, v in options.items() if k != "links"})
    if fmt == "json":
        return vorn.render_json(text, **{k: v for k, v in options.items() if k in ("sourcepos", "exact")})
    return vorn.render_text(text, exact=options.get("exact", False), links=options.get("links", False))


@pytest.mark.parametrize("case", RENDERING, ids=lambda c: c.name)
def test_rendering_cases(case):
    assert case.expected, case.where
    for fmt, expected in case.expected.items():
        # Positions in the cases count bytes, as they do for bytes input.
        assert render(fmt, case.input, case.options) == expected, f"{case.where} ({fmt}, bytes)"
        text = case.input.decode()
        if text.isascii() or not case.options.get("sourcepos"):
            assert render(fmt, text, case.options) == expected, f"{case.where} ({fmt}, str)"


@pytest.mark.parametrize("case", CONFORMANCE, ids=lambda c: c.name)
def test_conformance_cases_through_parse(case):
    objects = [o.to_dict() for o in vorn.parse(case.input, exact=True)]
    assert objects == case.objects, case.where


@pytest.mark.parametrize("case", RENDERING + CONFORMANCE, ids=lambda c: c.name)
@pytest.mark.parametrize("exact", [False, True])
def test_parse_matches_the_json_lines(case, exact):
    for text in (case.input, case.input.decode()):
        lines = [json.loads(line) for line in vorn.render_json(text, sourcepos=True, exact=exact).splitlines()]
        objects = vorn.parse(text, sourcepos=True, exact=exact)
        assert [o.to_dict() for o in objects] == lines
        for o, line in zip(objects, lines):
            assert all(getattr(o, key) == value for key, value in line.items())
    # A str's positions count code points: text[begin:end] is the source that bytes' ranges give.
    text = case.input.decode()
    for s, b in zip(vorn.parse(text, sourcepos=True, exact=exact), vorn.parse(case.input, sourcepos=True, exact=exact)):
        assert (len(text[: s.begin].encode()), len(text[: s.end].encode())) == (b.begin, b.end)


@pytest.mark.parametrize("case", RENDERING, ids=lambda c: c.name)
def test_merge_text_joins_each_run_of_characters(case):
    """With merge_text: a line's CHAR objects as one TEXT object, in parse, render_json, a stream and Arrow."""
    text = case.input.decode()
    joined = []
    for o in vorn.parse(text, sourcepos=True):
        last = joined[-1] if joined else None
        if o.type == "CHAR" and last is not None and last["type"] == "TEXT" and last["end"] == o.begin:
            last["text"] += o.char
            last["end"] = o.end
        else:
            joined.append({"type": "TEXT", "text": o.char, "begin": o.begin, "end": o.end} if o.type == "CHAR" else o.to_dict())
    assert [o.to_dict() for o in vorn.parse(text, sourcepos=True, merge_text=True)] == joined, case.where
    lines = vorn.render_json(text, sourcepos=True, merge_text=True)
    assert [json.loads(line) for line in lines.splitlines()] == joined, case.where
    stream = vorn.Stream("json", sourcepos=True, merge_text=True)
    out = "".join(stream.push(text[i : i + 2]) for i in range(0, len(text), 2)) + stream.finish()
    assert out == lines, case.where


@pytest.mark.parametrize("wide", ["é", "ÿ", "Ā", "€", "\uffff", "𝄞", "\U0010ffff"])
@pytest.mark.parametrize("widest", ["", "€", "𝄞"])
def test_output_of_every_width_is_the_str_python_decodes(wide, widest):
    # Plain text renders as itself: the str vorn builds from its UTF-8 output must be
    # the one Python's own decoder builds, at every place in an 8-byte word and a
    # 16-byte block, after runs of ASCII and of such characters of every length, in
    # a str of every width (`widest`, at the end of the line, sets it).
    for before in range(0, 34):
        for after in range(0, 20):
            line = "a" * before + wide * (1 + after % 4) + "b" * after + wide * (after % 3) + widest
            out = vorn.render_text(line)
            assert out == line + "\n"
            assert out == vorn.render_text(line.encode())
    # Past 255 blocks of 16 bytes, where the count kept in each byte lane is summed, and
    # past 16 KiB, where the output reaches the str in pieces that may cut a character.
    for count in (1, 1360, 1361, 4096, 10001):
        line = wide * count + "a" * 7
        assert vorn.render_text(line) == line + "\n"


def test_the_stylesheet_is_the_pages_and_the_tools():
    page = vorn.render_html("x", standalone=True)
    assert vorn.STYLESHEET in page
    assert "prefers-color-scheme:dark" in vorn.STYLESHEET
    tool = os.environ.get("VORN_RENDER")
    if tool:
        assert subprocess.run([tool, "--print-css"], capture_output=True, check=True).stdout.decode() == vorn.STYLESHEET
