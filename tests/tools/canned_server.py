#!/usr/bin/env python3
"""A loopback HTTP server that gives every request the same canned answer, for script
tests of how the command-line tool takes HTTP errors and odd replies.

  canned_server.py STATUS BODY_FILE [LOCATION]

Prints "port: N" once it listens, then answers every GET and POST with STATUS (and a
Location header when LOCATION is given) and the bytes of BODY_FILE (the request body is read first), until it is killed. It stops by
itself after ten minutes, so a forgotten one does not linger."""
import http.server
import sys
import threading


def main():
    status = int(sys.argv[1])
    with open(sys.argv[2], "rb") as f:
        body = f.read()
    location = sys.argv[3] if len(sys.argv) > 3 else None

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def answer(self):
            length = int(self.headers.get("Content-Length") or 0)
            if length:
                self.rfile.read(length)
            self.send_response(status)
            if location:
                self.send_header("Location", location)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)

        do_GET = answer
        do_POST = answer

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print("port: %d" % server.server_address[1], flush=True)
    threading.Timer(600, server.shutdown).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
