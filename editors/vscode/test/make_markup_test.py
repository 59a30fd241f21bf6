#!/usr/bin/env python3
"""Writes markup.test.vorn: each line of vorn followed by its assertions, the
columns found from the text asserted on, so that they stay right as cases
change. Run it after changing a case: python3 make_markup_test.py"""
import pathlib

# (line, [(text on the line, its n-th occurrence from 0, "scopes", ...)])
# A scope list may hold one "- scope" at its end: that scope must be absent.
CASES = [
    ("# A header with **bold**", [("#", 0, "markup.heading.vorn punctuation.definition.heading.vorn"),
                                  ("**bold**", 0, "markup.heading.vorn markup.bold.vorn")]),
    ("### Level three", [("###", 0, "punctuation.definition.heading.vorn")]),
    ("#no header", [("#no", 0, "text.vorn - markup.heading.vorn")]),
    ("Plain *italic*, **bold**, ***both***, ~~gone~~ and __under__.",
     [("*italic*", 0, "markup.italic.vorn"), ("**bold**", 0, "markup.bold.vorn"),
      ("***both***", 0, "markup.bold.vorn markup.italic.vorn"), ("~~gone~~", 0, "markup.strikethrough.vorn"),
      ("__under__", 0, "markup.underline.vorn")]),
    ("Prose as typed: 2 * 3 * 4, snake__case__name, a * b, Note: at 10:30.",
     [("* 3 *", 0, "text.vorn - markup.italic.vorn"), ("__case__", 0, "text.vorn - markup.underline.vorn"),
      (": at 10:", 0, "text.vorn - constant.other.emoji.vorn")]),
    ("Inline `code`, emoji :tada: and \\*escaped\\*.",
     [("`code`", 0, "markup.inline.raw.vorn"), (":tada:", 0, "constant.other.emoji.vorn"),
      ("\\*", 0, "constant.character.escape.vorn"), ("escaped", 0, "text.vorn - markup.italic.vorn")]),
    ("See [the docs](https://example.org/a_(b)) or www.example.org. Or https://x.org/a.",
     [("[the docs](https://example.org/a_(b))", 0, "meta.link.inline.vorn"),
      ("the docs", 0, "meta.link.inline.vorn string.other.link.title.vorn"),
      ("https://example.org/a_(b)", 0, "meta.link.inline.vorn markup.underline.link.vorn"),
      ("www.example.org", 0, "markup.underline.link.vorn"), (". Or", 0, "text.vorn - markup.underline.link.vorn"),
      ("https://x.org/a", 0, "markup.underline.link.vorn"), (".", 3, "text.vorn - markup.underline.link.vorn")]),
    ("![A diagram](images/diagram.png)",
     [("!", 0, "meta.media.vorn punctuation.definition.media.vorn"),
      ("A diagram", 0, "meta.media.vorn string.other.link.description.vorn"),
      ("images/diagram.png", 0, "meta.media.vorn markup.underline.link.vorn")]),
    ("?[A clip](media/intro.webm)", [("?", 0, "meta.media.vorn")]),
    ("___", [("___", 0, "meta.separator.vorn")]),
    ("```py", [("```", 0, "markup.fenced_code.block.vorn punctuation.definition.fenced_code.begin.vorn"),
               ("py", 0, "fenced_code.block.language.vorn")]),
    ("x = **not bold** :tada:", [("**not bold**", 0, "markup.raw.block.vorn - markup.bold.vorn"),
                                 (":tada:", 0, "markup.raw.block.vorn - constant.other.emoji.vorn")]),
    ("```", [("```", 0, "markup.fenced_code.block.vorn punctuation.definition.fenced_code.end.vorn")]),
    ("After the block, **bold** again.", [("**bold**", 0, "markup.bold.vorn"),
                                          ("After", 0, "text.vorn - markup.fenced_code.block.vorn")]),
    (":::", [(":::", 0, "markup.quote.note.vorn")]),
    ("Notes hold *raw* text.", [("*raw*", 0, "markup.quote.note.vorn - markup.italic.vorn")]),
    (":::", [(":::", 0, "markup.quote.note.vorn punctuation.definition.note.end.vorn")]),
    ("!!!", []),
    ("Warnings too.", [("Warnings", 0, "markup.other.warning.vorn")]),
    ("!!!", [("!!!", 0, "markup.other.warning.vorn punctuation.definition.warning.end.vorn")]),
]

out = ['%% SYNTAX TEST "text.vorn" "vorn\'s markup, as the renderer reads it where a regular expression can"']
for line, asserts in CASES:
    out.append(line)
    for text, nth, scopes in asserts:
        at = -1
        for _ in range(nth + 1):
            at = line.index(text, at + 1)
        if at < 3:  # columns under the comment token: counted from the line's start
            out.append("%% <" + "~" * at + "-" * len(text) + " " + scopes)
        else:
            out.append("%%" + " " * (at - 2) + "^" * len(text) + " " + scopes)
pathlib.Path(__file__).with_name("markup.test.vorn").write_text("\n".join(out) + "\n")
