#!/usr/bin/env python3
"""A loopback back-end double for script tests: serves replies the real back-end cannot
hold (keyword rows with an empty id, an id with a comma) and logs every request.

  gateway_double.py ANSWERS LOG

ANSWERS holds one line per operation: the sealed operation name and the sealed reply,
separated by a blank (seal both with "seo5-cli envelope encrypt"). A POST to GetGrid.asp
or SetGrid.asp is answered with the reply whose name equals its "SN" field; any other
request with status 404. Each request is appended to LOG as a line "PATH SN SP" (the
fields as sent, still sealed). Prints "port: N" once it listens. It stops by itself after
ten minutes, so a forgotten one does not linger."""
import http.server
import sys
import urllib.parse

import loopback

ANSWERS, LOG = sys.argv[1], sys.argv[2]


def answers():
    out = {}
    with open(ANSWERS) as f:
        for line in f:
            if line.strip():
                name, reply = line.split()
                out[name] = reply
    return out


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        form = urllib.parse.parse_qs(self.rfile.read(length).decode("ascii", "replace"))
        sn, sp = form.get("SN", [""])[0], form.get("SP", [""])[0]
        with open(LOG, "a") as log:
            log.write("%s %s %s\n" % (self.path, sn or "-", sp or "-"))
        reply = answers().get(sn) if self.path.lstrip("/") in ("GetGrid.asp", "SetGrid.asp") \
            else None
        body = (reply or "").encode("ascii")
        self.send_response(200 if reply is not None else 404)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


if __name__ == "__main__":
    loopback.serve(Handler)
