#!/usr/bin/env python3
"""An FTP gateway of the OPEN kind whose own replies come in pieces of a few
bytes, a multi-line greeting and a preliminary reply among them, so that a
client must put replies together across many reads.

Prints its port on its first line of output, then serves until it is
killed. Once it reaches the target it passes every byte both ways as
ftp_gateway.py does.
"""
import socket
import socketserver
import time

from ftp_gateway import Lines, relay, split_target


def dribble(conn, data):
    for i in range(0, len(data), 3):
        conn.sendall(data[i:i + 3])
        # Apart in time, so that the pieces reach the client one by one.
        time.sleep(0.003)


def serve(conn):
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    dribble(conn, b"220-Gateway\r\n220-of many lines\r\n220 ready\r\n")
    lines = Lines(conn)
    raw = lines.line()
    if raw is None:
        return
    verb, _, arg = raw.decode("utf-8", "replace").rstrip("\r\n").partition(" ")
    if verb.upper() != "OPEN":
        conn.sendall(b"530 Not connected to a server\r\n")
        return
    host, port = split_target(arg)
    target = socket.create_connection((host, port), timeout=10)
    target.settimeout(None)
    server = Lines(target)
    dribble(conn, b"150 Connecting\r\n" + server.reply())
    relay(conn, lines.buffer, target, server.buffer)


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        serve(self.request)


def main():
    server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
