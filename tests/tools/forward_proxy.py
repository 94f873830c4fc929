#!/usr/bin/env python3
"""A plain HTTP forward proxy on loopback for the script tests of seo5-cli --proxies.

  forward_proxy.py USER:PASSWORD

Prints "port: N" once it listens, then "forwarded: URL" for each request it forwarded.
A request without the right Proxy-Authorization gets 407. Redirects are passed back, never
followed. It stops by itself after ten minutes, so a forgotten one does not linger."""
import base64
import http.client
import http.server
import sys
import threading
import urllib.parse

WANTED = "Basic " + base64.b64encode(sys.argv[1].encode()).decode()
HOP = {"proxy-authorization", "proxy-connection", "connection", "keep-alive", "host"}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        if self.headers.get("Proxy-Authorization", "") != WANTED:
            self.send_response(407)
            self.send_header("Proxy-Authenticate", 'Basic realm="test"')
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        url = urllib.parse.urlsplit(self.path)
        conn = http.client.HTTPConnection(url.hostname, url.port or 80, timeout=30)
        path = url.path + ("?" + url.query if url.query else "")
        headers = {k: v for k, v in self.headers.items() if k.lower() not in HOP}
        conn.request("GET", path, headers=headers)
        reply = conn.getresponse()
        body = reply.read()
        print("forwarded: " + self.path, flush=True)
        self.send_response(reply.status)
        for k, v in reply.getheaders():
            if k.lower() not in HOP and k.lower() not in ("content-length", "transfer-encoding"):
                self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        conn.close()

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print("port: %d" % server.server_address[1], flush=True)
threading.Timer(600, server.shutdown).start()
server.serve_forever()
