"""The case files of tests/cases, read for the Python tests: the conformance cases (a document and the
objects of its exact reading) and the rendering cases (a document and what each format makes of it)."""

from __future__ import annotations

import os
import re
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any

CASES_DIR = Path(os.environ.get("VORN_CASES_DIR", Path(__file__).resolve().parent / "cases"))
_ESCAPES = {"\\": "\\", '"': '"', "n": "\n", "r": "\r", "t": "\t"}
_QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"')


@dataclass
class Case:
    where: str
    name: str
    input: bytes = b""
    options: dict[str, Any] = field(default_factory=dict)
    expected: dict[str, str] = field(default_factory=dict)  # format -> output
    objects: list[dict[str, Any]] = field(default_factory=list)  # conformance: the exact reading


def _unquote(s: str, where: str) -> bytes:
    out = bytearray()
    i = 0
    while i < len(s):
        if s[i] != "\\":
            out += s[i].encode()
            i += 1
        elif s[i + 1] == "x":
            out.append(int(s[i + 2 : i + 4], 16))
            i += 4
        elif s[i + 1] in _ESCAPES:
            out += _ESCAPES[s[i + 1]].encode()
            i += 2
        else:
            raise ValueError(f"{where}: unknown escape")
    return bytes(out)


def _objects(value: str, where: str) -> list[dict[str, Any]]:
    """The objects of an `out:` line, as the exact reading's JSON lines hold them."""
    tokens: list[Any] = []
    for m in re.finditer(r'"((?:[^"\\]|\\.)*)"|(\S+)', value):
        tokens.append(_unquote(m.group(1), where).decode() if m.group(1) is not None else m.group(2))
    objects: list[dict[str, Any]] = []
    it = iter(tokens)
    key = {"INLINECODE": "code", "EMOJI": "name"}
    for word in it:
        if word in ("NL", "HR"):
            objects.append({"type": word})
        elif word == "CHARS":
            objects += [{"type": "CHAR", "char": c} for c in next(it)]
        elif word == "CHAR":
            objects.append({"type": "CHAR", "char": next(it)})
        elif word in ("URL", "IMAGE", "VIDEO"):
            objects.append({"type": word, "alt": next(it), "url": next(it)})
        elif word == "HEADER":
            objects.append({"type": word, "level": int(next(it)), "text": next(it)})
        elif word == "CODEBLOCK":
            objects.append({"type": word, "language": "plain", "code": next(it)})
        elif word in ("ITALIC", "BOLD", "EMPHASIS", "STRIKETHROUGH", "UNDERLINE", "EMOJI", "INLINECODE", "NOTE",
                      "WARNING"):
            objects.append({"type": word, key.get(word, "text"): next(it)})
        else:
            raise ValueError(f"{where}: unknown object {word!r}")
    return objects


def read_cases(name: str) -> list[Case]:
    """Every case of a file, named in tests/cases or by its path."""
    path = CASES_DIR / name
    cases: list[Case] = []
    for number, line in enumerate(path.read_text(encoding="utf-8").split("\n"), 1):
        m = re.match(r"^([a-z]+):(?: +(.*))?$", line)
        if not m:
            continue
        key, value = m.group(1), m.group(2) or ""
        where = f"{path}:{number}"
        if key == "case":
            cases.append(Case(where, value))
            continue
        c = cases[-1]
        if key == "in":
            c.input = b"".join(_unquote(q, where) for q in _QUOTED.findall(value))
        elif key == "out":
            c.objects += _objects(value, where)
        elif key in ("html", "json", "text"):
            # A case's line of output keeps its leading blanks: only the one after the colon goes.
            raw = line[len(key) + 1 :]
            raw = raw[1:] if raw.startswith(" ") else raw
            c.expected[key] = "" if raw == "(none)" else c.expected.get(key, "") + raw + "\n"
        elif key == "options":
            c.options.update({word: True for word in value.split()})
        elif key in ("title", "css", "lang"):
            c.options[key] = value
    assert cases, f"{path} holds no cases"
    return cases
