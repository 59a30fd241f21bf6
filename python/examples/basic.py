"""vorn from Python in a few lines: render, read the objects, stream a reply as it arrives.

    python examples/basic.py
"""

from __future__ import annotations

import vorn

DOCUMENT = """# Release notes
Rendering is *fast* and **exact** :rocket:
See [the guide](https://example.org/guide) for more.
```sh
pip install ./python
```
"""


def main() -> None:
    print(vorn.render_html(DOCUMENT))
    print(vorn.render_text(DOCUMENT))

    # The objects, with where each one is in the text.
    links = [(o.alt, o.url) for o in vorn.parse(DOCUMENT) if o.type == "URL"]
    print("links:", links)
    header = vorn.parse(DOCUMENT, sourcepos=True)[0]
    assert header.begin is not None and header.end is not None
    print("header source:", repr(DOCUMENT[header.begin : header.end]))

    # A reply streamed token by token: what is final, then what may still change.
    stream = vorn.Stream("html")
    shown = ""
    for token in ["# Hel", "lo\nThis is *str", "eamed* text\n"]:
        shown += stream.push(token)
        print("final:", repr(shown), "| provisional:", repr(stream.tail))
    shown += stream.finish()

    try:
        vorn.render_html(b"bad \xff bytes")
    except ValueError as error:
        print(error)


if __name__ == "__main__":
    main()
