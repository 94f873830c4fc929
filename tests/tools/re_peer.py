#!/usr/bin/env python3
"""Independent peer for the pattern layer: Python's backtracking `re` on bytes with
DOTALL. One request per input line, tab-separated hex fields:
  F <pattern> <input> <template>     first match written through the template
  R <pattern> <input> <replacement>  every match replaced by the literal replacement
  S - <input> -                      tags removed, then codes up to 32 trimmed
Prints one hex-encoded result per line ("-" for the empty result)."""
import re
import sys

CONTROL = bytes(range(33))


def expand(template, match):
    out = bytearray()
    i = 0
    while i < len(template):
        c = template[i:i + 1]
        nxt = template[i + 1:i + 2]
        if c == b"$" and nxt.isdigit():
            n = int(nxt)
            if n <= (match.re.groups if match else 0):
                out += match.group(n) or b""
            i += 2
        elif c == b"\\" and nxt:
            out += nxt
            i += 2
        else:
            out += c
            i += 1
    return bytes(out)


def first(pattern, text, template):
    try:
        match = re.compile(pattern, re.DOTALL).search(text)
    except re.error:
        return b""
    return expand(template, match) if match else b""


def replace_all(pattern, text, replacement):
    try:
        return re.compile(pattern, re.DOTALL).sub(lambda m: replacement, text)
    except re.error:
        return text


def main():
    out = sys.stdout
    for line in sys.stdin:
        kind, pattern, text, extra = line.rstrip("\n").split("\t")
        unhex = lambda h: b"" if h == "-" else bytes.fromhex(h)
        pattern, text, extra = unhex(pattern), unhex(text), unhex(extra)
        if kind == "F":
            result = first(pattern, text, extra)
        elif kind == "R":
            result = replace_all(pattern, text, extra)
        else:
            result = replace_all(rb"<[^>]*>", text, b"").strip(CONTROL)
        out.write((result.hex() or "-") + "\n")


main()
