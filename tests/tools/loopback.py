"""The serving loop shared by the loopback servers of the script tests."""
import http.server
import threading


def serve(handler, on_port=None):
    """Serves `handler` on a free loopback port: prints "port: N" once it listens (after
    on_port(N), when given), and stops by itself after ten minutes, so a forgotten server
    does not linger."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    threading.Timer(600, server.shutdown).start()
    port = server.server_address[1]
    if on_port:
        on_port(port)
    print("port: %d" % port, flush=True)
    server.serve_forever()
