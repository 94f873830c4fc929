#!/usr/bin/env python3
"""Peer for the JSON quoting: one JSON string literal per input line; prints, per line,
the hex of the UTF-8 bytes of the string that Python's json module reads from it, or
"ERROR" when the line is not a valid JSON string."""
import json
import sys

for line in sys.stdin:
    try:
        value = json.loads(line.rstrip("\n"))
        if not isinstance(value, str):
            raise ValueError("not a string")
        sys.stdout.write(value.encode("utf-8", "surrogatepass").hex() + "\n")
    except ValueError:
        sys.stdout.write("ERROR\n")
