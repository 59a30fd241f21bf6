"""The same bytes as vorn-render with the same options, on random documents and the case inputs."""

import pytest
import vorn
from cases import read_cases
from documents import documents

OPTIONS = [
    ("html", {}),
    ("html", {"sourcepos": True, "unsafe": True}),
    ("html", {"exact": True}),
    ("html", {"standalone": True, "title": "T <&>", "css": "s.css", "lang": "pt-BR"}),
    ("html", {"standalone": True}),
    ("json", {"sourcepos": True}),
    ("json", {"exact": True}),
    ("text", {}),
    ("text", {"exact": True}),
]


def tool_args(fmt, options):
    args = ["-t", fmt]
    for key, value in options.items():
        args += [f"--{key}"] if value is True else [f"--{key}", value]
    return args


def render(fmt, text, options):
    return {"html": vorn.render_html, "json": vorn.render_json, "text": vorn.render_text}[fmt](text, **options)


INPUTS = [d.encode() for d in documents(120)] + [
    c.input for name in ("conformance.txt", "regressions.txt", "rendering.txt") for c in read_cases(name)
]


@pytest.mark.parametrize("fmt,options", OPTIONS, ids=lambda o: str(o))
def test_same_bytes_as_vorn_render(vorn_render, fmt, options):
    for data in INPUTS:
        expected = vorn_render(data, *tool_args(fmt, options)).decode()
        assert render(fmt, data, options) == expected, data
        # A str renders the same, its positions aside (they count code points).
        if not options.get("sourcepos") or data.isascii():
            assert render(fmt, data.decode(), options) == expected, data
            assert render(fmt, bytearray(data), options) == expected
            assert render(fmt, memoryview(data), options) == expected
