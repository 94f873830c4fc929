#!/usr/bin/env python3
"""Peer for the URL encodings: one hex-encoded byte string per input line; prints, per
line, urllib's quote_plus and quote of those bytes, tab-separated, with the safe sets
that the client's FormEncode and PercentEncode copy unchanged."""
import sys
from urllib.parse import quote, quote_plus

for line in sys.stdin:
    data = bytes.fromhex(line.strip())
    form = quote_plus(data, safe="!$'()*-.@_")
    percent = quote(data, safe="_-.*@")
    sys.stdout.write(form + "\t" + percent + "\n")
