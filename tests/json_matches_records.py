#!/usr/bin/env python3
"""Every line of `vorn-render -t json --exact` parses with Python's JSON parser and
equals the object that `vorn` writes as a record, for the input of every case
in the case files given and for random documents.

    json_matches_records.py VORN VORN_RENDER CASE_FILE...
"""
import base64
import json
import random
import subprocess
import sys

from case_files import read_cases

# Record keys and the JSON keys they become.
KEYS = {"CHAR": "char", "TEXT": "text", "NAME": "name", "CODE": "code", "ALT": "alt",
        "URL": "url", "LANGUAGE": "language", "LEVEL": "level"}


def case_inputs(path):
    for case in read_cases(path):
        yield case.where, case.input


def records(out):
    objects = []
    for block in out.decode().split("\n\n"):
        if not block:
            continue
        lines = block.split("\n")
        obj = {"type": lines[0].removeprefix("TYPE=")}
        for line in lines[1:]:
            key, value = line.split("=", 1)
            obj[KEYS[key]] = int(value) if key == "LEVEL" else base64.b64decode(value).decode()
        objects.append(obj)
    return objects


def reject_constant(name):
    raise ValueError(f"not JSON: {name}")


def check(vorn, render, where, doc):
    rec = subprocess.run([vorn], input=doc, capture_output=True, check=True).stdout
    out = subprocess.run([render, "-t", "json", "--exact"], input=doc, capture_output=True, check=True).stdout
    lines = out.decode().split("\n")
    if lines.pop() != "":
        return f"{where}: output does not end with a line feed"
    got = [json.loads(line, parse_constant=reject_constant) for line in lines]
    want = records(rec)
    if got != want:
        for i, (g, w) in enumerate(zip(got, want)):
            if g != w:
                return f"{where}: object {i}: json {g} != record {w}"
        return f"{where}: {len(got)} JSON lines, {len(want)} records"
    return None


def random_documents(count):
    pieces = ["a", " ", "*", "**", "~~", "__", "`", ":", "smile", "[", "](", ")", "\\", "\n",
              "\r\n", "# ", "![", "?[", "___\n", "```\n", ":::\n", "!!!\n", "\t", "\x01", '"',
              "\u00e9", "\u2028", "\U0001F600"]
    rng = random.Random(20261215)
    for n in range(count):
        yield f"random document {n}", "".join(rng.choice(pieces) for _ in range(rng.randrange(60))).encode()


def main():
    vorn, render, *files = sys.argv[1:]
    docs = [d for f in files for d in case_inputs(f)] + list(random_documents(200))
    failures = [p for p in (check(vorn, render, w, d) for w, d in docs) if p]
    for p in failures:
        print(p)
    print(f"{len(docs) - len(failures)} passed, {len(failures)} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
