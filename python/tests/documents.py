"""Random documents with every construct, CR LF, every UTF-8 width, long lines and open blocks."""

import random

PIECES = [
    "# Header\n", "### deep *x*\n", "---\n", "![alt](http://i/x.png)\n", "!![vid](v.mp4)\n",
    "```py\ncode *not*\n```\n", "```\nopen block", "!!! note\nbody\n!!!\n", "??? warn\n", "!!! \n",
    "*it* **b** ***e*** ~~s~~ __u__ `c`", "[link](https://x.org/a(b)c)", "[not a link] (x)",
    ":smile: :nope: a:b", "\\* \\[x]", "é", "€", "𝄞", "日本", "\r\n", "\n", "\r", "\n\n", " ",
    "plain words ", "Note: **bold", "x" * 300, "javascript:alert(1)", "[j](javascript:alert(1))",
    "<script>&amp;\"'", "\ufeff", "2 * 3 *4*", " www.a.b/c.", " (https://x.org/(a))", "C:\\path",
    "snake__case__x",
]


def document(rng: random.Random, pieces: int = 20) -> str:
    return "".join(rng.choice(PIECES) for _ in range(rng.randint(0, pieces)))


def documents(count: int, seed: int = 2026) -> list[str]:
    rng = random.Random(seed)
    return [document(rng) for _ in range(count)]
