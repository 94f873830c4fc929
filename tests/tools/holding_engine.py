#!/usr/bin/env python3
"""A loopback search engine in front of another that holds the result pages of one
keyword until it is told to let them go, so a script test can act while that keyword's
search is in flight, every time.

  holding_engine.py UPSTREAM_HOST:PORT KEYWORD FOLDER

Prints "port: N" once it listens. Every request is passed to UPSTREAM as it came and its
answer passed back, with UPSTREAM's host in it (its links) changed to this engine's. A result page ("/s") whose "wd" is KEYWORD (sent in UTF-8 or GBK) is held: the engine
writes a line to FOLDER/seen, then waits until the file FOLDER/release exists, for at most
two minutes, before it passes the request on. It stops by itself after ten minutes, so a
forgotten one does not linger."""
import http.server
import os
import sys
import time
import urllib.error
import urllib.parse
import urllib.request

import loopback

UPSTREAM, KEYWORD, FOLDER = sys.argv[1], sys.argv[2], sys.argv[3]
HOLD_LIMIT_S = 120
PORT = 0


def held(path):
    url = urllib.parse.urlsplit(path)
    if url.path != "/s":
        return False
    for encoding in ("utf-8", "gbk"):  # the keyword travels in either
        try:
            if KEYWORD in urllib.parse.parse_qs(url.query, encoding=encoding,
                                                errors="strict").get("wd", []):
                return True
        except UnicodeDecodeError:
            pass
    return False


def hold():
    with open(os.path.join(FOLDER, "seen"), "a") as seen:
        seen.write("held\n")
    release = os.path.join(FOLDER, "release")
    deadline = time.monotonic() + HOLD_LIMIT_S
    while not os.path.exists(release) and time.monotonic() < deadline:
        time.sleep(0.02)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        if held(self.path):
            hold()
        request = urllib.request.Request("http://" + UPSTREAM + self.path,
                                         headers={k: v for k, v in self.headers.items()
                                                  if k.lower() not in ("host", "connection")})
        try:
            with urllib.request.urlopen(request, timeout=60) as answer:
                status, headers, body = answer.status, answer.getheaders(), answer.read()
        except urllib.error.HTTPError as e:
            status, headers, body = e.code, e.headers.items(), e.read()
        self.send_response(status)
        for name, value in headers:
            if name.lower() not in ("content-length", "connection", "transfer-encoding"):
                self.send_header(name, value)
        # The engine's own links (its redirector) name its host: they must name this one.
        body = body.replace(UPSTREAM.encode(), ("127.0.0.1:%d" % PORT).encode())
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def listening(port):
    global PORT
    PORT = port


if __name__ == "__main__":
    loopback.serve(Handler, listening)
