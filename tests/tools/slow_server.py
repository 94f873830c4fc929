#!/usr/bin/env python3
"""A loopback server that answers too slowly, for script tests of how the command-line
tool reports a service that answered but not in time.

  slow_server.py silent|drip

Prints "port: N" once it listens. "silent" takes every connection and reads the request,
then says nothing; "drip" sends a status line and then one header line every 0.1 s, for a
minute, never ending the head. Connections stay open until the client closes them. It
stops by itself after ten minutes, so a forgotten one does not linger."""
import socket
import sys
import threading
import time


def answer(conn, mode):
    try:
        conn.recv(65536)
        if mode == "drip":
            conn.sendall(b"HTTP/1.1 200 OK\r\n")
            for _ in range(600):
                time.sleep(0.1)
                conn.sendall(b"X-Drip: a\r\n")
        while conn.recv(65536):
            pass
    except OSError:
        pass
    finally:
        conn.close()


def main():
    mode = sys.argv[1]
    if mode not in ("silent", "drip"):
        sys.exit("usage: slow_server.py silent|drip")
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print("port: %d" % listener.getsockname()[1], flush=True)
    listener.settimeout(600)
    deadline = time.time() + 600
    while time.time() < deadline:
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            break
        threading.Thread(target=answer, args=(conn, mode), daemon=True).start()


if __name__ == "__main__":
    main()
