#!/usr/bin/env python3
"""Peer of parse_bench: the parse step of FindSiteRank with Python's `re`.

Usage: parse_peer.py DIR REPEATS
DIR holds page0.txt .. page3.txt (GBK bytes of four converted result pages) and
patterns.txt (hex, one per line: the font-strip pattern, then the per-result patterns
for results 1..200). Joins the pages, removes the font markup, then takes group 3 of
each per-result pattern, trimmed. Prints the best time of REPEATS runs in seconds on the
first line, then one hex-encoded value per result ("-" when empty)."""
import re
import sys
import time

CONTROL = bytes(range(33))


def parse(text, strip, rows):
    text = strip.sub(b"", text)
    values = []
    for row in rows:
        m = row.search(text)
        values.append(m.group(3).strip(CONTROL) if m else b"")
    return values


def main():
    folder, repeats = sys.argv[1], int(sys.argv[2])
    text = b"".join(open(f"{folder}/page{p}.txt", "rb").read() for p in range(4))
    patterns = [bytes.fromhex(line) for line in open(f"{folder}/patterns.txt").read().split()]
    best = None
    for _ in range(repeats):
        begin = time.perf_counter()
        # Compiling belongs to the measured work, as in the client; re's own cache is
        # cleared so that every run compiles anew.
        re.purge()
        strip = re.compile(patterns[0], re.DOTALL)
        rows = [re.compile(p, re.DOTALL) for p in patterns[1:]]
        values = parse(text, strip, rows)
        elapsed = time.perf_counter() - begin
        best = elapsed if best is None else min(best, elapsed)
    print(f"{best:.6f}")
    for v in values:
        print(v.hex() or "-")


main()
